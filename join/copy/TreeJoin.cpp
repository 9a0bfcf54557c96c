#include "join/copy/TreeJoin.h"

#include "join/copy/FolderPaths.h"
#include "join/copy/PlannedAction.h"
#include "join/platform/PendingCopy.h"
#include "join/platform/SameContent.h"

#include <algorithm>
#include <utility>

namespace tandrel {

namespace {

using platform::ChildInfo;
using platform::FolderHandle;
using platform::Follow;

// Files-only mode leaves out the names that begin with "~" (temporary files of editors).
bool startsWithTilde(const fs::path& name) {
    const auto& text = name.native();
    return !text.empty() && text.front() == '~';
}

// Why a copy of the file name in from would fail at its source, as far as a look that opens
// nothing tells (look: name's, links followed, and ec its error): gone (a link that leads
// nowhere), not a regular file, or not readable by the running user. Nothing when it would not.
std::error_code sourceFault(const FolderHandle& from, const fs::path& name, const ChildInfo& look,
                            std::error_code ec) {
    if (!ec && look.kind != ChildInfo::Kind::File)
        ec = platform::CopyError::NotRegular;
    else if (!ec && !from.mayRead(name))
        ec = std::make_error_code(std::errc::permission_denied);
    return ec;
}

using Verdict = NameDecision::Verdict;
using Action = PlannedCopy::Action;

// What a same-name rule's decision is called in the events.
Action actionOf(Verdict verdict, bool renamed) {
    switch (verdict) {
    case Verdict::Replace:
        return Action::Replace;
    case Verdict::Unchanged:
        return Action::Unchanged;
    case Verdict::Identical:
        return Action::Identical;
    case Verdict::Keep:
        return Action::Keep;
    case Verdict::Newer:
        return Action::Newer;
    default:
        return renamed ? Action::KeepBoth : Action::Copy;
    }
}

// The target folder as the dry run's earlier decisions would have left it: a name the run would
// have written holds that source's file, any other what is there now.
class PlannedTarget : public SameNameRule::Target {
public:
    PlannedTarget(const RunState& run, fs::path folder, const CopyJob::Handle& to,
                  const CopyJob::Handle& from, const fs::path& sourceName,
                  platform::NameCase nameCase)
        : run_(run), folder_(std::move(folder)), to_(to), from_(from), sourceName_(sourceName),
          nameCase_(nameCase) {}

    ChildInfo at(const fs::path& name, std::error_code& ec) override {
        if (const RunState::PlannedFile* there = planned(name))
            return there->look;
        return to_ ? to_->inspect(name, Follow::NoLinks, ec) : ChildInfo();
    }
    bool sameContent(const fs::path& name, std::error_code& ec) override {
        if (const RunState::PlannedFile* there = planned(name))
            return platform::sameContent(*from_, sourceName_, *there->folder, there->name, ec);
        return platform::sameContent(*from_, sourceName_, *to_, name, ec);
    }
    fs::path::string_type keyOf(const fs::path& name) const {
        return platform::sameNameKey(withFinalSeparator(folder_) / name, nameCase_);
    }

private:
    const RunState::PlannedFile* planned(const fs::path& name) const {
        const auto found = run_.plannedFiles.find(keyOf(name));
        return found == run_.plannedFiles.end() ? nullptr : &found->second;
    }

    const RunState& run_;
    const fs::path folder_;
    const CopyJob::Handle& to_;
    const CopyJob::Handle& from_;
    const fs::path& sourceName_;
    const platform::NameCase nameCase_;
};

// In files-only mode the failures of the walk come before those of the copies, as they did when
// the whole tree was walked first: their order numbers lie below a band kept for the copies.
constexpr std::uint64_t kFolderBand = std::uint64_t(1) << 40;
// Stages onto a share: enough to spread the copies in flight over several folders.
constexpr size_t kStagesAtMost = 8;

} // namespace

unsigned folderMode(unsigned sourceMode, unsigned mask) {
    return (sourceMode & 0777 & ~mask) | 0300 | (sourceMode & 01000);
}

namespace {

// Names the folder made under a hidden name, and reaches it again under its name: a Windows
// handle is the folder's path, which the rename leaves behind. Another folder there is not it.
FolderHandle nameNewFolder(UndoJournal& journal, const FolderHandle& parent, const fs::path& hidden,
                           const fs::path& name, const fs::path& below, const platform::FileId& id,
                           std::error_code& ec) {
    journal.nameFolder(parent, hidden, name, below, id, ec);
    if (ec)
        return FolderHandle();
    FolderHandle named = parent.openChild(name, Follow::NoLinks, ec);
    if (!ec && !(named.id() == id))
        ec = platform::CopyError::FolderSwapped;
    return named;
}

} // namespace

FolderHandle makeNewFolder(RunState& run, const FolderHandle& parent, const fs::path& name,
                           const fs::path& below, unsigned mode, std::error_code& ec) {
    UndoJournal* const journal = run.journal;
    ec.clear();
    fs::path madeAs = name;
    if (journal) {
        // A folder there already is entered as it is: no steps in the journal for it.
        if (parent.inspect(name, Follow::NoLinks, ec).kind != ChildInfo::Kind::None)
            ec = std::make_error_code(std::errc::file_exists);
        if (!ec)
            madeAs = journal->hiddenFolder(below, ec);
        if (ec)
            return FolderHandle();
    }
    std::error_code modeEc;
    FolderHandle folder = parent.makeChild(madeAs, mode, ec, modeEc);
    if (modeEc)
        run.pipeline->countMetadataLost();
    if (journal && ec == std::errc::file_exists)
        ec = platform::CopyError::FolderSwapped; // another took the run's hidden name
    if (folder.valid() && run.made.count(folder.id()))
        ec = platform::CopyError::OldFolder;
    else if (folder.valid() && journal)
        folder = nameNewFolder(*journal, parent, madeAs, name, below, folder.id(), ec);
    if (ec)
        return FolderHandle();
    run.made.insert(folder.id());
    return folder;
}

bool isReplacedFolder(const std::error_code& ec) {
    using platform::CopyError;
    return ec == CopyError::ForeignFolder || ec == CopyError::OldFolder ||
           ec == CopyError::FolderSwapped;
}

FolderIdSet folderAndAncestors(const FolderHandle& folder) {
    FolderIdSet ids{folder.id()};
    std::error_code ec;
    FolderHandle up = folder.openParent(ec);
    while (!ec && ids.insert(up.id()).second)
        up = up.openParent(ec);
    return ids;
}

TreeJoin::TreeJoin(JoinOptions options, RunState& run, CopyFailures& failures)
    : options_(options), run_(run), failures_(failures), mask_(platform::fileCreationMask()) {
    if (run_.pipeline)
        sources_.relieve = targets_.relieve = [this] { run_.pipeline->settle(run_.pump); };
    if (run_.pipeline && options_.events && !dry())
        run_.pipeline->keepEnded();
    if (!options_.policy.filter.empty())
        filterWalk_.emplace(options_.policy.filter);
}

TreeJoin::~TreeJoin() {
    stopSendingFailures();
}

void TreeJoin::addRoot(const fs::path& path, FolderHandle folder) {
    met_.insert(folder.id());
    if (run_.sweep)
        run_.sweep->protectFolder(folder.id());
    sources_.addRoot(path, std::move(folder));
    if (filterWalk_)
        filterWalk_->addRoot();
}

void TreeJoin::run(const fs::path& targetPath, FolderHandle target, const FolderIdSet* stopAt) {
    stopAt_ = stopAt;
    // A dry run asks too, by a probe file that it removes at once: else it could not foretell
    // the collisions of names that differ in case where the file system says nothing (FUSE).
    if (target.valid())
        nameCase_ = target.nameCase();
    if (target.valid() && !options_.policy.names.writesEveryFile())
        timeStep_ = target.timeStep();
    if (is(Layout::Flat)) {
        folderOrder_ = run_.order;
        run_.order += kFolderBand;
        targetPath_ = targetPath;
        target_ = std::make_shared<const FolderHandle>(std::move(target));
        if (!dry()) {
            run_.sweep->sweep(*target_, [this] { return targetPath_; });
            run_.names.follow(nameCase_);
            flat_.emplace(options_.policy, sources_, *run_.pipeline, run_.tally, run_.names,
                          run_.namesCopied);
            flat_->start(target_, nameCase_, timeStep_, run_.order + 1);
            flat_->record(run_.journal);
            if (flat_->decidesInTurn()) {
                run_.pipeline->keepEnded();
                flat_->gatherOutcomes([this] { reportEnded(); });
            }
            stageOntoAShare();
            if (!run_.lastEntry.empty())
                flat_->supersede([this](const fs::path& name) { return takenByLaterEntry(name); });
        }
    } else if (mirrors()) {
        missing_.push_back(!target.valid());
        targets_.addRoot(targetPath, std::move(target));
        startLaterFolders(targetPath.filename());
    }
    sendFailures();
    try {
        for (Index i = 0; i < sources_.size(); ++i)
            visit(i);
        if (flat_)
            flat_->submit(handedFlat(), run_.pump);
        planLastOfEachName();
    } catch (...) { // the window's events raised: the copies in flight end unheard
        if (run_.pipeline) {
            stopSendingFailures();
            run_.pipeline->drain({});
            setHeldModes(); // a run cut short leaves no folder more open than its source
        }
        throw;
    }
}

// Onto a share, files-only mode's copies all go to one folder, whose name changes the system
// takes one at a time: they are written in stages of their own, side by side, and then moved in.
// An undoable run writes straight into the target, as its journal expects.
void TreeJoin::stageOntoAShare() {
    if (run_.journal || target_->storage() != FolderHandle::Storage::Remote)
        return;
    const size_t stages =
        std::clamp<size_t>(CopyPipeline::descriptorBudget() / 32, 1, kStagesAtMost);
    staging_.emplace(target_, stages);
    flat_->stageIn(&*staging_);
}

void TreeJoin::finish(const std::function<void()>& idle) {
    if (!run_.pipeline)
        return failures_.settle();
    for (const CopyOutcome& f : run_.pipeline->drain(idle)) // none, unless they were not sent
        fileFailed(f);
    setHeldModes();
    if (flat_) {
        FlatCopies::LookedAt lookedAt;
        if (options_.events)
            lookedAt = [this](Index folder, const fs::path& name, std::uint64_t bytes,
                              Action action) {
                reportEnded(); // each copy is told once, in the order copies end
                options_.events->ended(
                    {action,
                     named() ? sourcePath(folder, name) : fs::path(),
                     named() ? withFinalSeparator(targetPath_) / name : fs::path(),
                     {},
                     bytes,
                     PlannedCopy::Made::CountedInTurn});
            };
        flat_->settle(idle, lookedAt);
        flat_->stageIn(nullptr);
        staging_.reset(); // every copy has ended: the stages are empty
    }
    reportEnded();
    stopSendingFailures();
    failures_.settle();
}

// Each failed copy is filed as it ends, in a few bytes past the lines listed, never held whole
// until the entry's end: a million failures would cost gigabytes.
void TreeJoin::sendFailures() {
    if (!run_.pipeline || dry())
        return;
    if (flat_)
        flat_->reportTo([this](const CopyOutcome& f) { fileFailed(f); });
    run_.pipeline->sendFailuresTo([this](const CopyOutcome& f) {
        if (flat_)
            return flat_->failed(f); // the file before it of its name may be copied instead
        fileFailed(f);
    });
    sendingFailures_ = true;
}

void TreeJoin::stopSendingFailures() {
    if (sendingFailures_)
        run_.pipeline->sendFailuresTo({});
    sendingFailures_ = false;
}

void TreeJoin::reportEnded() {
    const bool decidedInTurn = flat_ && flat_->decidesInTurn();
    if (!(options_.events || decidedInTurn) || dry() || !run_.pipeline)
        return;
    const bool withNames = named();
    for (const CopyOutcome& made : run_.pipeline->takeEnded()) {
        if (decidedInTurn)
            flat_->ended(made);
        if (!options_.events)
            continue;
        PlannedCopy copy{
            actionOf(made.verdict, made.targetName != made.sourceName), {}, {}, {}, made.bytes};
        if (withNames) {
            copy.source = sourcePath(made.context, made.sourceName);
            copy.target = withFinalSeparator(targetFolderPath(made.context)) / made.targetName;
        }
        options_.events->ended(copy);
    }
}

void TreeJoin::visit(Index i) {
    std::error_code ec;
    const Handle from = sources_.open(i, ec);
    if (ec)
        return fail(Kind::FolderUnreadable, sources_.path(i), kCannotReadFolder + ec.message(), {},
                    ec);
    const Handle to = targetOf(i, ec);
    if (ec)
        return fail(Kind::FolderNotCreated, sources_.path(i), "cannot open folder: " + ec.message(),
                    targets_.path(i), ec);
    std::vector<platform::FolderEntry> entries;
    from->list([&](const platform::FolderEntry& entry) { entries.push_back(entry); }, ec);
    if (ec)
        fail(Kind::FolderUnreadable, sources_.path(i), kCannotReadFolder + ec.message(), {}, ec);
    if (is(Layout::Mirror) && !dry())
        run_.sweep->sweep(*to, [this, i] { return targets_.path(i); });
    for (const platform::FolderEntry& entry : entries) {
        if (entry.kind == platform::EntryKind::Folder)
            enter(i, *from, to, entry);
        else if (!is(Layout::FoldersOnly))
            copyFile(i, from, to, entry);
        reportEnded();
        if (run_.pump)
            run_.pump();
    }
    if (run_.pipeline)
        run_.pipeline->flush();
}

TreeJoin::Handle TreeJoin::targetOf(Index i, std::error_code& ec) {
    if (is(Layout::Flat))
        return target_;
    if (is(Layout::FoldersOnly) || is(Layout::Names) || missing_[i])
        return nullptr;
    return targets_.open(i, ec);
}

void TreeJoin::enter(Index i, const FolderHandle& from, const Handle& to,
                     const platform::FolderEntry& entry) {
    const fs::path& name = entry.name;
    const bool mirror = mirrors();
    // Files-only mode and the folder list leave hidden folders alone; the folder list says
    // nothing of them.
    if (entry.hidden && !mirror && options_.policy.hidden == HiddenFolders::Skip)
        return is(Layout::Flat) ? exclude(i, name, PlannedCopy::LeftOutBy::HiddenFolder) : void();
    if (filteredOut(i, name, NameFilter::Kind::Folder))
        return exclude(i, name, PlannedCopy::LeftOutBy::Filter); // not walked
    std::error_code ec;
    const ChildInfo source = from.inspect(name, Follow::Links, ec);
    if (ec || source.kind != ChildInfo::Kind::Folder) {
        if (mirror)
            fail(Kind::FolderUnreadable, sourcePath(i, name),
                 kCannotReadFolder + (ec ? ec.message() : "it has gone"), {}, ec);
        return;
    }
    if ((stopAt_ && stopAt_->count(source.id)) || (entry.link && leadsIntoTarget(from, name)))
        return fail(Kind::FolderSkipped, sourcePath(i, name), "cannot copy a folder into itself");
    if (entry.link && staysInside(i, from, name, source.id)) {
        ++run_.linksNotFollowed;
        return;
    }
    if (!met_.insert(source.id).second) { // walked once, whichever way leads to it
        // A second way to a folder loses nothing in files-only mode: its files are all in the
        // flat destination already. Folders mode leaves it out at this place, and a way back to a
        // folder that holds it is refused alike in both modes.
        if (is(Layout::FoldersOnly))
            return;
        if (!is(Layout::Mirror) && !holds(i, source.id))
            return void(++run_.foldersMetAgain);
        return fail(Kind::FolderSkipped, sourcePath(i, name),
                    entry.link ? "the folder was reached before through a link; not copied again"
                               : "the folder was reached before; not copied again"); // bind mount
    }
    if (run_.sweep)
        run_.sweep->protectFolder(source.id);
    if (mirror)
        addFolder(i, to, name, source);
    else
        addSource(i, name, source.id);
}

// A file or folder left out (a hidden folder files-only mode does not enter, or one the filter
// leaves out) is counted and told, so that nothing is passed over without a word.
void TreeJoin::exclude(Index i, const fs::path& name, PlannedCopy::LeftOutBy by) {
    ++run_.tally.excluded;
    if (!options_.events)
        return;
    PlannedCopy excluded{
        PlannedCopy::Action::Exclude, named() ? sourcePath(i, name) : fs::path(), {}, {}};
    excluded.leftOutBy = by;
    dry() ? options_.events->planned(excluded) : options_.events->skipped(excluded);
}

bool TreeJoin::filteredOut(Index i, const fs::path& name, NameFilter::Kind kind) const {
    if (!filterWalk_)
        return false;
    // Only the last names a pattern holds: a name costs the same at any depth.
    const size_t names = options_.policy.filter.tailNames();
    return filterWalk_->excludes(i, names ? sources_.pathBelowRoot(i, names) : std::string(),
                                 platform::displayText(name), kind);
}

void TreeJoin::addSource(Index parent, const fs::path& name, const platform::FileId& id) {
    sources_.add(parent, name, id);
    if (filterWalk_)
        filterWalk_->add(parent, platform::displayText(name));
    if (laterFolders_.empty())
        return;
    const LaterPaths::Id above = laterFolders_[parent];
    laterFolders_.push_back(is(Layout::Paths)            ? run_.laterPaths.addFolder(above, name)
                            : above == LaterPaths::kNone ? LaterPaths::kNone
                                                         : run_.laterPaths.folder(above, name));
}

// Folders mode where a later entry of the target folder's name supersedes files of this one,
// and the walk of that entry's paths: where the folders of the walk lie among those paths.
void TreeJoin::startLaterFolders(const fs::path& name) {
    if (is(Layout::Paths)) {
        laterFolders_.assign(1, run_.laterPaths.addFolder(LaterPaths::kNone, name));
    } else if (!run_.laterPaths.empty() &&
               options_.policy.lastOfName(Layout::Mirror) == LastOfName::SupersedesTheRest) {
        const LaterPaths::Id root = run_.laterPaths.folder(LaterPaths::kNone, name);
        if (root != LaterPaths::kNone)
            laterFolders_.assign(1, root);
    }
}

// Whether the folder id is folder i or one that holds it.
bool TreeJoin::holds(Index i, const platform::FileId& id) const {
    for (Index up = i; up != FolderTree::kNoParent; up = sources_.parent(up))
        if (sources_.id(up) == id)
            return true;
    return false;
}

// Whether the folder a link leads to lies inside the entry's tree but does not hold the link:
// such a folder is walked at its own place. A folder that holds the link is left to the
// walk-once rule, which refuses it.
bool TreeJoin::staysInside(Index i, const FolderHandle& from, const fs::path& name,
                           const platform::FileId& id) const {
    Index root = i;
    for (Index up = i; up != FolderTree::kNoParent; up = sources_.parent(up)) {
        if (sources_.id(up) == id)
            return false;
        root = up;
    }
    std::error_code ec;
    const FolderHandle folder = from.openChild(name, Follow::Links, ec);
    return !ec && folderAndAncestors(folder).count(sources_.id(root)) > 0;
}

// A link in the source that leads into the copy itself would make the copy grow while it is made.
bool TreeJoin::leadsIntoTarget(const FolderHandle& from, const fs::path& name) const {
    if (!is(Layout::Mirror) || missing_[0])
        return false;
    std::error_code ec;
    const FolderHandle folder = from.openChild(name, Follow::Links, ec);
    return !ec && folderAndAncestors(folder).count(targets_.id(0)) > 0;
}

// The copy of a source folder, made (or, in a dry run, looked at) in the target folder; never a
// link, never a folder of the walk itself.
void TreeJoin::addFolder(Index i, const Handle& to, const fs::path& name, const ChildInfo& source) {
    // Whole paths only for a failure: a folder at depth 20,000 costs what one at depth 5 does.
    const auto target = [&] { return withFinalSeparator(targets_.path(i)) / name; };
    std::error_code ec;
    FolderHandle made;
    const unsigned mode = folderMode(source.mode, mask_);
    if (!dry()) {
        // A folder its owner may not read could be neither filled nor opened again: it is made
        // readable, and its mode set once its copies have ended.
        made = makeNewFolder(run_, *to, name, run_.journal ? targetBelow(i) / name : fs::path(),
                             mode | 0400, ec);
        // Inside a folder this run made, a folder there already was put there by another run or
        // user: only the running user's own is entered.
        if (ec == std::errc::file_exists && run_.made.count(targets_.id(i)))
            ec = to->checkOwnFolder(name);
        if (isReplacedFolder(ec))
            return fail(Kind::FolderNotCreated, sourcePath(i, name), ec.message(), target(), ec);
    }
    const ChildInfo there = made.valid() ? ChildInfo{ChildInfo::Kind::Folder, made.id()}
                            : to         ? to->inspect(name, Follow::NoLinks, ec)
                                         : ChildInfo();
    std::string why;
    if (there.kind == ChildInfo::Kind::Link)
        why = "a link stands in the folder's place";
    else if (there.kind == ChildInfo::Kind::File || there.kind == ChildInfo::Kind::Other)
        why = "cannot create folder: a file stands in its place";
    else if (there.kind == ChildInfo::Kind::None && (!dry() || ec == std::errc::permission_denied))
        why = "cannot create folder: " + ec.message(); // a dry run's: in a folder not to be entered
    else if (!dry() && (met_.count(there.id) || stopAt_->count(there.id)))
        why = "cannot copy a folder into itself"; // a dry run finds a folder there, or none yet
    if (!why.empty())
        return fail(Kind::FolderNotCreated, sourcePath(i, name), why, target(), ec);
    if (made.valid())
        run_.sweep->noteNewFolder(there.id);
    addSource(i, name, source.id);
    const Index copy = targets_.add(i, name, there.id);
    missing_.push_back(there.kind != ChildInfo::Kind::Folder);
    if (made.valid() && !(mode & 0400))
        heldModes_.emplace_back(copy, mode);
}

// The folders made readable for their copies get their own modes, the deepest first: each is
// reached through the folders above it.
void TreeJoin::setHeldModes() {
    for (auto held = heldModes_.rbegin(); held != heldModes_.rend(); ++held) {
        std::error_code ec;
        if (const Handle folder = targets_.open(held->first, ec))
            folder->setMode(held->second, ec);
        if (ec)
            run_.pipeline->countMetadataLost();
    }
    heldModes_.clear();
}

void TreeJoin::copyFile(Index i, const Handle& from, const Handle& to,
                        const platform::FolderEntry& file) {
    const fs::path& name = file.name;
    const bool flat = is(Layout::Flat) || is(Layout::Names);
    // Whole paths only where someone hears them: a deep tree costs no more per file.
    if (filteredOut(i, name, NameFilter::Kind::File))
        return exclude(i, name, PlannedCopy::LeftOutBy::Filter);
    if (is(Layout::Paths))
        return run_.laterPaths.addFile(laterFolders_[i], name, run_.entry);
    FileEvents* const events = options_.events;
    const bool withNames = named();
    const fs::path source = withNames ? sourcePath(i, name) : fs::path();
    if (flat && startsWithTilde(name)) {
        ++run_.tally.skipped;
        const PlannedCopy skip{PlannedCopy::Action::Skip, source, {}, {}};
        if (events)
            dry() ? events->planned(skip) : events->skipped(skip);
        return;
    }
    if (is(Layout::Names))
        return planned({PlannedCopy::Action::Copy, {}, name, {}});
    const fs::path target = withNames ? withFinalSeparator(targetFolderPath(i)) / name : fs::path();
    if (supersededLater(i, name))
        return supersede(source, target);
    if (dry() && !options_.policy.names.writesEveryFile()) {
        if (!flat || options_.policy.lastOfName(options_.layout) != LastOfName::SupersedesTheRest)
            return planByRule(i, from, to, name);
        lastWins_.emplace_back(i, name); // planned once the last of each name is known
        return;
    }
    if (dry())
        return planFile(i, from, to, name, source, target);
    if (flat) {
        ++run_.order;
        return flat_->add(i, file);
    }
    if (events)
        events->handed({PlannedCopy::Action::Copy, source, target, {}});
    const Listed listed =
        file.kind == platform::EntryKind::File && !file.link ? Listed::PlainFile : Listed::Unsure;
    CopyJob job;
    job.from = from;
    job.sourceName = job.targetName = name;
    job.to = to;
    job.naming = options_.naming;
    job.policy = &options_.policy;
    job.timeStep = timeStep_;
    if (run_.journal) {
        job.journal = run_.journal;
        job.targetBelow = targetBelow(i);
    }
    job.listed = listed;
    job.order = ++run_.order;
    job.context = i;
    job.nameCase = nameCase_;
    run_.pipeline->submit(std::move(job), run_.pump);
}

// A dry run's file: what a real run would do with it, said and not done; the failures it can
// foretell without opening anything are failed as the copies fail them.
void TreeJoin::planFile(Index i, const Handle& from, const Handle& to, const fs::path& name,
                        const fs::path& source, const fs::path& target) {
    std::error_code ec;
    const ChildInfo look = from->inspect(name, Follow::Links, ec);
    if (const std::error_code why = sourceFault(*from, name, look, ec))
        return failFile(source, why.message(), {}, why);
    if (is(Layout::Flat)) {
        auto [earlier, first] =
            run_.plannedNames.try_emplace(platform::sameNameKey(name, nameCase_));
        const fs::path before = std::exchange(earlier->second, source);
        if (!first) {
            ++run_.tally.collided;
            return planned({PlannedCopy::Action::Collide, source, target, before});
        }
    }
    // Folders mode: a second source of the same name fills the same folder, so a file the run
    // has copied there already is replaced, though the dry run finds no folder there yet.
    const bool copiedBefore =
        is(Layout::Mirror) &&
        !run_.plannedTargets.insert(platform::sameNameKey(target, nameCase_)).second;
    const ChildInfo::Kind there =
        to ? to->inspect(name, Follow::NoLinks, ec).kind : ChildInfo::Kind::None;
    if (ec == std::errc::permission_denied) { // a folder the user may not enter takes no copy
        CopyOutcome out;
        out.order = ++run_.order;
        out.context = i;
        out.sourceName = out.targetName = name;
        return fileFailed(out.fail(CopyOutcome::Fault::TargetFolder, ec.message(), ec));
    }
    if (const char* why = notAFileInTheWay(there))
        return failFile(source, why, target);
    planned({copiedBefore || there != ChildInfo::Kind::None ? PlannedCopy::Action::Replace
                                                            : PlannedCopy::Action::Copy,
             source,
             target,
             {}});
}

// A dry run's file under a same-name rule: decided by the rule the copies apply, against the
// target as the run would have left it, which then holds what the run would write.
void TreeJoin::planByRule(Index i, const Handle& from, const Handle& to, const fs::path& name) {
    const fs::path folder = targetFolderPath(i);
    const fs::path source = sourcePath(i, name);
    std::error_code ec;
    const ChildInfo look = from->inspect(name, Follow::Links, ec);
    if (const std::error_code why = sourceFault(*from, name, look, ec))
        return failFile(source, why.message(), {}, why);
    PlannedTarget target(run_, folder, to, from, name, nameCase_);
    const NameDecision decision =
        SameNameRule(options_.policy.names, timeStep_).decide(look, name, target, ec);
    const fs::path targetPath = withFinalSeparator(folder) / decision.name;
    if (ec) {
        const std::string why = ec == std::errc::file_exists
                                    ? "no free name is left for a copy"
                                    : "cannot compare with the file there: " + ec.message();
        return fail(Kind::File, source, why, targetPath, ec);
    }
    if (decision.verdict == Verdict::Replace)
        if (const char* why = notAFileInTheWay(target.at(decision.name, ec).kind))
            return failFile(source, why, targetPath);
    if (decision.verdict == Verdict::Write || decision.verdict == Verdict::Replace) {
        // Files-only mode: over a file the run would have copied there before, a collision.
        auto [planned, first] = run_.plannedFiles.insert_or_assign(
            target.keyOf(decision.name), RunState::PlannedFile{from, name, look});
        if (!first && is(Layout::Flat) && decision.verdict == Verdict::Replace)
            ++run_.tally.collided;
    }
    planned({actionOf(decision.verdict, decision.name != name), source, targetPath, {}});
}

// Files-only mode, where the later file wins under a same-name rule: the last file of each name
// is decided by the rule, and every one before it is superseded, as the copies do it.
void TreeJoin::planLastOfEachName() {
    if (lastWins_.empty())
        return;
    std::vector<bool> superseded(lastWins_.size());
    std::unordered_set<fs::path::string_type> later;
    for (size_t k = lastWins_.size(); k-- > 0;)
        superseded[k] =
            !later.insert(platform::sameNameKey(lastWins_[k].second, nameCase_)).second ||
            takenByLaterEntry(lastWins_[k].second);
    for (size_t k = 0; k < lastWins_.size(); ++k) {
        const auto& [i, name] = lastWins_[k];
        if (superseded[k]) {
            ++run_.tally.superseded;
            planned({Action::Supersede,
                     sourcePath(i, name),
                     withFinalSeparator(targetPath_) / name,
                     {}});
            continue;
        }
        std::error_code ec;
        const Handle from = sources_.open(i, ec);
        if (ec)
            fail(Kind::FolderUnreadable, sources_.path(i), kCannotReadFolder + ec.message(), {},
                 ec);
        else
            planByRule(i, from, target_, name);
    }
    lastWins_.clear();
}

bool TreeJoin::takenByLaterEntry(const fs::path& name) const {
    if (run_.lastEntry.empty())
        return false;
    const auto last = run_.lastEntry.find(platform::sameNameKey(name, nameCase_));
    return last != run_.lastEntry.end() && last->second > run_.entry;
}

// Folders mode: a file at a path that a later entry of the target folder's name holds as well.
bool TreeJoin::supersededLater(Index i, const fs::path& name) const {
    return is(Layout::Mirror) && !laterFolders_.empty() &&
           run_.laterPaths.takenAfter(laterFolders_[i], name, run_.entry);
}

// Not copied and never looked at: that later file is compared and copied in its place, as in
// files-only mode; a dry run says so alike.
void TreeJoin::supersede(const fs::path& source, const fs::path& target) {
    ++run_.tally.superseded;
    const PlannedCopy superseded{Action::Supersede, source, target, {}};
    if (options_.events)
        dry() ? options_.events->planned(superseded) : options_.events->ended(superseded);
}

void TreeJoin::planned(const PlannedCopy& copy) const {
    if (options_.events)
        options_.events->planned(copy);
}

void TreeJoin::fileFailed(const CopyOutcome& f) {
    using Fault = CopyOutcome::Fault;
    const fs::path source = sourcePath(f.context, f.sourceName);
    const fs::path folder = targetFolderPath(f.context);
    // A destination removed under the run is said once, as a locked one is, in either mode.
    if (f.fault == Fault::TargetFolder &&
        (is(Layout::Flat) || f.code == platform::CopyError::FolderGone))
        failures_.addAt(f.order, Kind::DestinationLocked, folder, f.reason, {}, f.code);
    else if (f.fault == Fault::TargetFolder)
        failures_.addAt(f.order, Kind::File, source, "the folder cannot be written: " + f.reason,
                        folder, f.code);
    else if (f.fault == Fault::Target)
        failures_.addAt(f.order, Kind::File, source, f.reason,
                        withFinalSeparator(folder) / f.targetName, f.code);
    else
        failures_.addAt(f.order, Kind::File, source, f.reason, {}, f.code);
}

// A file's failure, in the order of the copies: in files-only mode, after the folders'.
void TreeJoin::failFile(const fs::path& source, const std::string& reason, const fs::path& target,
                        std::error_code code) {
    failures_.addAt(++run_.order, Kind::File, source, reason, target, code);
}

void TreeJoin::fail(Kind kind, const fs::path& path, const std::string& reason,
                    const fs::path& target, std::error_code code) {
    const std::uint64_t order = is(Layout::Flat) ? ++folderOrder_ : ++run_.order;
    failures_.addAt(order, kind, path, reason, target, code);
}

// Each file handed is told, and the copies that ended meanwhile with it: a million handed files
// never wait in memory to be told.
FlatCopies::Handed TreeJoin::handedFlat() {
    if (!options_.events && !flat_->decidesInTurn())
        return {};
    return [this](Index folder, const fs::path& name) {
        reportEnded(); // the outcomes kept for the count of collisions too
        if (!options_.events)
            return;
        const bool withNames = named();
        options_.events->handed({PlannedCopy::Action::Copy,
                                 withNames ? sourcePath(folder, name) : fs::path(),
                                 withNames ? withFinalSeparator(targetPath_) / name : fs::path(),
                                 {}});
    };
}

fs::path TreeJoin::sourcePath(Index i, const fs::path& name) const {
    return withFinalSeparator(sources_.path(i)) / name;
}

fs::path TreeJoin::targetBelow(Index i) const {
    if (is(Layout::Flat))
        return {};
    // Every target path begins with the destination as the user named it.
    const fs::path::string_type prefix = withFinalSeparator(run_.destination).native();
    const fs::path target = targets_.path(i);
    const fs::path::string_type& path = target.native();
    return path.compare(0, prefix.size(), prefix) == 0 ? fs::path(path.substr(prefix.size()))
                                                       : target;
}

fs::path TreeJoin::targetFolderPath(Index i) const {
    return is(Layout::Flat) ? targetPath_ : targets_.path(i);
}

} // namespace tandrel
