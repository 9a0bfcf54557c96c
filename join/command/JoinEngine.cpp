#include "join/command/JoinEngine.h"

#include "join/command/JoinSteps.h"
#include "join/copy/FolderCopy.h"
#include "join/copy/FolderPaths.h"
#include "join/copy/JoinError.h"
#include "join/copy/PlannedAction.h"
#include "join/platform/Platform.h"

#include <iterator>

namespace tandrel {

namespace {

using Kind = CopyFailures::Kind;
using Type = JoinEvent::Type;

std::function<void()> idleOf(std::function<void()> idle, JoinEvents* events) {
    if (!idle && !events)
        return {};
    return [idle = std::move(idle), events] {
        if (idle)
            idle();
        if (events)
            events->idle();
    };
}

using JoinSteps::kBetweenSteps;

// Copies in flight where the source or the destination is a share.
constexpr size_t kSharedWorkers = 32;

} // namespace

JoinEngine::JoinEngine(JoinRequest request, std::function<void()> idle,
                       EventPump::Clock::duration interval)
    : request_(std::move(request)), pump_(idleOf(std::move(idle), request_.events), interval) {
    run_.pipeline = &pipeline_;
    run_.sweep = &sweep_;
    run_.pump = pump_.throttled();
}

void JoinEngine::run() {
    ErrorTrap trap([this](int, const std::string& description, const std::string&,
                          const CopyFailures* failures) { reportStep(description, failures); });
    trap.step(kBetweenSteps, [&] {
        protectSources(request_.entries);
        if (!startJournal())
            return;
        mapLastEntries();
        for (size_t index = 0; index < request_.entries.size(); ++index)
            runEntry(trap, index);
    });
    std::uint64_t undoKept = 0;
    if (journal_) {
        std::error_code ec;
        const platform::FolderHandle destination =
            platform::FolderHandle::open(request_.destination, ec);
        undoKept = journal_->close(destination); // an invalid handle: the run folder stays
    }
    // As the window shows them: files-only mode's failures after the last entry (a locked
    // destination is one line for every entry), then what was kept but not as asked.
    trap.step(kBetweenSteps, [&] { tellNewFailures(); });
    for (JoinNote& note : notes_) {
        const size_t entry = note.entry; // the note's own, not the last entry's
        JoinEvent kept;
        kept.type = Type::Note;
        kept.note = std::move(note);
        tellOf(std::move(kept), entry);
    }
    JoinEvent done;
    done.type = Type::Done;
    done.undoKept = undoKept;
    trap.step(kBetweenSteps, [&] { done.tally = tally(); });
    tell(done);
}

// The steps of one entry, as the window runs them, said as events.
void JoinEngine::runEntry(ErrorTrap& trap, size_t index) {
    entryIndex_ = index;
    run_.entry = index;
    const fs::path& entry = request_.entries[index];
    const fs::path& destination = request_.destination;
    JoinEvent started;
    started.type = Type::EntryStarted;
    started.path = entry;
    tell(started);
    trap.step(JoinSteps::kRunEvents, [&] { pump_.runNow(); });
    startEntry(entry, destination);
    if (request_.layout == Layout::Flat) {
        joinFilesOnly(trap, entry, destination);
    } else {
        joinFolder(
            trap, entry, [&] { return destination; },
            [&] {
                if (entry.empty())
                    throw JoinError(
                        "The source folder entry is empty.",
                        {Kind::EmptyEntry, entry, "the source folder entry is empty", {}, 1, {}});
            });
    }
    for (JoinNote& note : endEntry())
        notes_.push_back(std::move(note));
}

namespace {

// Hears a names-only walk: the name of each file it would copy, filed by the destination's rule.
class NameCollector : public FileEvents {
public:
    NameCollector(platform::NameCase nameCase,
                  std::unordered_map<fs::path::string_type, size_t>& last, size_t entry)
        : nameCase_(nameCase), last_(last), entry_(entry) {}
    FileNames fileNames() const override { return FileNames::Told; }
    void planned(const PlannedCopy& copy) override {
        last_[platform::sameNameKey(copy.target, nameCase_)] = entry_;
    }
    void handed(const PlannedCopy&) override {}
    void skipped(const PlannedCopy&) override {}
    void ended(const PlannedCopy&) override {}

private:
    platform::NameCase nameCase_;
    std::unordered_map<fs::path::string_type, size_t>& last_;
    size_t entry_;
};

} // namespace

// Files-only mode where the later file wins under a same-name rule: each name's last file in
// the whole run is the only one written and compared, across entries too. A walk of the names
// alone finds, before any copy, which entry holds each name last.
void JoinEngine::mapLastEntries() {
    if (request_.lastOfName(request_.layout) != LastOfName::SupersedesTheRest ||
        request_.entries.size() < 2)
        return;
    std::error_code ec;
    const platform::FolderHandle destination =
        platform::FolderHandle::open(request_.destination, ec);
    if (ec)
        return; // the entries say why
    const platform::NameCase nameCase = destination.nameCase();
    const FolderIdSet stopAt = folderAndAncestors(destination); // as the entries' own walks
    if (request_.layout == Layout::Mirror)
        return mapLaterPaths(destination, stopAt);
    for (size_t index = 0; index < request_.entries.size(); ++index) {
        const fs::path& entry = request_.entries[index];
        platform::FolderHandle root =
            entry.empty() ? platform::FolderHandle() : platform::FolderHandle::open(entry, ec);
        if (!root.valid() || stopAt.count(root.id()))
            continue;
        NameCollector collector(nameCase, run_.lastEntry, index);
        RunState scratch;
        CopyFailures unheard; // the entry's own walk reports them
        TreeJoin walk({Layout::Names, request_, &collector}, scratch, unheard);
        walk.addRoot(entry, std::move(root));
        walk.run(request_.destination, platform::FolderHandle(), &stopAt);
    }
}

// Folders mode, alike: entries of one folder name fill one folder, and a file at one path below
// them is one target. The entries after the first of a name are walked for the paths they hold;
// only the last entry's file at each path is compared and copied.
void JoinEngine::mapLaterPaths(const platform::FolderHandle& destination,
                               const FolderIdSet& stopAt) {
    const platform::NameCase nameCase = destination.nameCase();
    std::unordered_set<fs::path::string_type> names; // the target folders met so far
    run_.laterPaths.follow(nameCase);
    for (size_t index = 0; index < request_.entries.size(); ++index) {
        const fs::path& entry = request_.entries[index];
        const fs::path name = entry.empty() ? fs::path() : lastFolderName(entry);
        if (name.empty() || names.insert(platform::sameNameKey(name, nameCase)).second)
            continue; // no folder of its name before it: nothing of it supersedes
        std::error_code ec;
        platform::FolderHandle root = platform::FolderHandle::open(entry, ec);
        const platform::ChildInfo there =
            root.valid() ? destination.inspect(name, platform::Follow::NoLinks, ec)
                         : platform::ChildInfo();
        if (!root.valid() || stopAt.count(root.id()) ||
            (there.kind == platform::ChildInfo::Kind::Folder && there.id == root.id()))
            continue; // its own copy refuses it
        RunState scratch;
        scratch.entry = index;
        scratch.laterPaths = std::move(run_.laterPaths);
        CopyFailures unheard; // the entry's own walk reports them
        TreeJoin walk({Layout::Paths, request_}, scratch, unheard);
        walk.addRoot(entry, std::move(root));
        walk.run(withFinalSeparator(request_.destination) / name, platform::FolderHandle(),
                 &stopAt);
        run_.laterPaths = std::move(scratch.laterPaths);
    }
}

// An undoable run keeps its journal from its first step; without one it does not start.
bool JoinEngine::startJournal() {
    if (request_.undo != Undo::Journal || request_.run != RunKind::Real)
        return true;
    std::error_code ec;
    const platform::FolderHandle destination =
        platform::FolderHandle::open(request_.destination, ec);
    if (!ec)
        journal_ = UndoJournal::start(destination, ec, request_.entries);
    if (journal_) {
        run_.journal = journal_.get();
        run_.destination = request_.destination;
        return true;
    }
    JoinEvent failed;
    failed.type = Type::EntryFailed;
    failed.text = "cannot keep an undo journal in " + platform::displayText(request_.destination) +
                  ": " + ec.message() + "; nothing was joined";
    tell(failed);
    return false;
}

void JoinEngine::reportStep(const std::string& description, const CopyFailures* failures) {
    if (failures) {
        for (const CopyFailures::Line& line : failures->all()) {
            JoinEvent failed;
            failed.type = Type::Failed;
            failed.failure = line;
            tell(failed);
        }
        std::array<size_t, CopyFailures::kKinds> none{};
        return tellUnlisted(*failures, none);
    }
    JoinEvent failed;
    failed.type = Type::EntryFailed;
    failed.path = request_.entries.empty() ? fs::path() : request_.entries[entryIndex_];
    failed.text = description;
    tell(failed);
}

void JoinEngine::tellNewFailures() {
    for (; failuresTold_ < failures_.size(); ++failuresTold_) {
        JoinEvent failed;
        failed.type = Type::Failed;
        failed.failure = failures_.all()[failuresTold_];
        tell(failed);
    }
    tellUnlisted(failures_, unlistedTold_);
}

// The failures past a list's bound, counted by kind: the counts a front shows stay whole.
void JoinEngine::tellUnlisted(const CopyFailures& failures,
                              std::array<size_t, CopyFailures::kKinds>& told) {
    for (size_t k = 0; k < CopyFailures::kKinds; ++k) {
        const auto kind = static_cast<Kind>(k);
        if (failures.unlisted(kind) <= told[k])
            continue;
        JoinEvent unlisted;
        unlisted.type = Type::Unlisted;
        unlisted.failure.kind = kind;
        unlisted.failure.files = failures.unlisted(kind) - told[k];
        told[k] = failures.unlisted(kind);
        tell(unlisted);
    }
}

void JoinEngine::protectSources(const std::vector<fs::path>& entries) {
    FolderIdSet folders;
    for (const fs::path& entry : entries) {
        std::error_code ec;
        const platform::FolderHandle folder =
            entry.empty() ? platform::FolderHandle() : platform::FolderHandle::open(entry, ec);
        if (folder.valid())
            folders.insert(folder.id());
    }
    sweep_.protectSources(std::move(folders));
}

void JoinEngine::startEntry(const fs::path& entry, const fs::path& destination) {
    fitWorkers(entry, destination);
    entry_ = entry;
    lostBefore_ = pipeline_.tally().metadataLost;
    linksBefore_ = run_.linksNotFollowed;
    metAgainBefore_ = run_.foldersMetAgain;
}

// On a share each request waits for the server, and the copies are bound by how many are in
// flight, not by the disk: there many workers pay, where on a local disk two are best. What was
// found, and the count it gave, is told once for the entry.
void JoinEngine::fitWorkers(const fs::path& entry, const fs::path& destination) {
    const auto open = [](const fs::path& folder) {
        std::error_code ec;
        return folder.empty() ? platform::FolderHandle() : platform::FolderHandle::open(folder, ec);
    };
    const platform::FolderHandle from = open(entry), to = open(destination);
    using Found = platform::FolderHandle::StorageFound;
    const Found source = from.valid() ? from.findStorage() : Found();
    const Found target = to.valid() ? to.findStorage() : Found();
    const bool shared = source.storage == platform::FolderHandle::Storage::Remote ||
                        target.storage == platform::FolderHandle::Storage::Remote;
    pipeline_.setWorkers(shared ? kSharedWorkers : CopyPipeline::defaultWorkers(),
                         pump_.throttled());
    if (!from.valid() && !to.valid())
        return;
    JoinEvent fitted;
    fitted.type = Type::Storage;
    fitted.note = note(JoinNote::Kind::Storage, entry, 0);
    fitted.note.workers = pipeline_.workers();
    if (from.valid())
        fitted.note.source = source;
    if (to.valid())
        fitted.note.destination = target;
    tell(std::move(fitted));
}

// What the entry kept but not as asked is said once for it, and not as failures: copies whose
// data is complete but whose mode or times could not be set, and links to folders inside the
// entry, which were copied at their own places instead, and, in files-only mode, second ways to a
// folder walked once, whose files are all in the flat destination.
std::vector<JoinNote> JoinEngine::endEntry() {
    using Kind = JoinNote::Kind;
    const std::uint64_t counts[] = {pipeline_.tally().metadataLost - lostBefore_,
                                    run_.linksNotFollowed - linksBefore_,
                                    run_.foldersMetAgain - metAgainBefore_};
    const Kind kinds[] = {Kind::MetadataLost, Kind::LinksNotFollowed, Kind::FolderReachedAgain};
    std::vector<JoinNote> notes;
    for (size_t i = 0; i < std::size(kinds); ++i)
        if (counts[i] > 0)
            notes.push_back(note(kinds[i], entry_, counts[i]));
    for (LeftoverNote& left : sweep_.takeNotes()) { // what looked like leftovers but stays
        notes.push_back(note(Kind::LeftoverKept, entry_, left.count));
        notes.back().leftover = std::move(left);
    }
    return notes;
}

JoinNote JoinEngine::note(JoinNote::Kind kind, const fs::path& entry, std::uint64_t count) const {
    JoinNote note;
    note.kind = kind;
    note.entry = entryIndex_;
    note.path = entry;
    note.count = count;
    return note;
}

// The request's policies go to the walk whole: no field of them is copied.
JoinOptions JoinEngine::options(Layout layout) {
    return {layout, request_, request_.events ? this : nullptr};
}

void JoinEngine::copyFolder(const fs::path& entry, const fs::path& destination) {
    CopyFolder(entry, destination, options(Layout::Mirror), run_);
}

void JoinEngine::joinFolder(ErrorTrap& trap, const fs::path& entry,
                            const std::function<fs::path()>& destination,
                            const std::function<void()>& name) {
    trap.step(JoinSteps::kMakeDestination, [&] { MakeFolderPath(destination()); });
    if (trap.step(JoinSteps::kNameEntry, name))
        trap.step(JoinSteps::kCopyFolder, [&] { copyFolder(entry, destination()); });
}

void JoinEngine::joinFilesOnly(ErrorTrap& trap, const fs::path& entry,
                               const fs::path& destination) {
    TreeJoin walk(options(Layout::Flat), run_, failures_);
    bool listed = false;
    trap.step(136, [&] { listed = true; });
    platform::FolderHandle target;
    platform::FolderHandle root;
    if (listed && openDestination(target, destination)) {
        const FolderIdSet stopAt = folderAndAncestors(target);
        if (openSource(root, entry, stopAt)) {
            sweep_.forgetProtected();
            walk.addRoot(entry, std::move(root));
            trap.step(138, [&] { walk.run(destination, std::move(target), &stopAt); });
        }
    }
    // The entry's copies all end before the next entry starts, and their failures take their
    // places among the entry's other failures.
    if (!trap.step(158, [&] { walk.finish(pump_.throttled()); }))
        walk.finish({});
}

bool JoinEngine::openDestination(platform::FolderHandle& destination, const fs::path& shown) {
    std::error_code ec;
    if (!shown.empty())
        destination = platform::FolderHandle::open(shown, ec);
    if (shown.empty() || ec) {
        fail(Kind::FolderUnreadable, shown,
             "the destination folder cannot be opened: " +
                 (ec ? ec.message() : std::string("no destination folder")),
             ec);
        return false;
    }
    return true;
}

bool JoinEngine::openSource(platform::FolderHandle& source, const fs::path& entry,
                            const FolderIdSet& stopAt) {
    std::error_code ec;
    if (entry.empty()) {
        fail(Kind::EmptyEntry, entry, "the source folder entry is empty");
        return false;
    }
    source = platform::FolderHandle::open(entry, ec);
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
        fail(Kind::SourceNotFound, entry, "source folder not found", ec);
    else if (isNameTooLong(ec))
        fail(Kind::FolderUnreadable, entry, kNameTooLong, ec);
    else if (ec)
        fail(Kind::FolderUnreadable, entry, kCannotReadFolder + ec.message(), ec);
    else if (stopAt.count(source.id()))
        fail(Kind::FolderSkipped, entry, "cannot copy a folder into itself");
    else
        return true;
    return false;
}

JoinTally JoinEngine::tally() {
    JoinTally out = run_.tally; // skipped, colliding, excluded and looked-at files
    out += pipeline_.tally();
    return out;
}

void JoinEngine::tellOf(JoinEvent event, size_t entry) {
    event.entry = entry;
    if (request_.events)
        request_.events->event(event);
}

void JoinEngine::tellFile(JoinEvent::Type type, const PlannedCopy& copy) {
    JoinEvent event;
    event.type = type;
    event.file = copy;
    tell(std::move(event));
}

void JoinEngine::takenBack(const fs::path& folder, const JoinTally& copies) {
    JoinEvent event;
    event.type = Type::TakenBack;
    event.path = folder;
    event.tally = copies;
    tell(std::move(event));
}

void JoinEngine::ended(const PlannedCopy& copy) {
    using Action = PlannedCopy::Action;
    switch (copy.action) {
    case Action::Copy:
    case Action::KeepBoth:
        return tellFile(Type::Copied, copy);
    case Action::Replace:
    case Action::Collide:
        return tellFile(Type::Replaced, copy);
    case Action::Skip:
    case Action::Exclude:
    case Action::Unchanged:
    case Action::Identical:
    case Action::Keep:
    case Action::Newer:
    case Action::Supersede: // left out: nothing was written
        return tellFile(Type::Skipped, copy);
    }
}

} // namespace tandrel
