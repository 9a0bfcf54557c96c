#include "join/command/JoinEngine.h"

#include "join/copy/FolderCopy.h"
#include "join/copy/FolderPaths.h"
#include "join/copy/JoinError.h"
#include "join/platform/Platform.h"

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

// The step after the last one of an entry: a failure between steps is reported at it.
constexpr int kBetweenSteps = 170;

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
    if (journal_)
        journal_->end();
    // As the window shows them: files-only mode's failures after the last entry (a locked
    // destination is one line for every entry), then what was kept but not as asked.
    trap.step(kBetweenSteps, [&] { tellNewFailures(); });
    for (std::string& note : notes_) {
        JoinEvent kept;
        kept.type = Type::Note;
        kept.text = std::move(note);
        tell(kept);
    }
    JoinEvent done;
    done.type = Type::Done;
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
    trap.step(118, [&] { pump_.runNow(); });
    startEntry(entry, destination);
    if (request_.layout == JoinOptions::Layout::Flat) {
        joinFilesOnly(trap, entry, destination);
    } else {
        trap.step(130, [&] { MakeFolderPath(destination); });
        const bool named = trap.step(130, [&] {
            if (entry.empty())
                throw JoinError(
                    "The source folder entry is empty.",
                    {Kind::EmptyEntry, entry, "the source folder entry is empty", {}, 1, {}});
        });
        if (named)
            trap.step(132, [&] { copyFolder(entry, destination); });
    }
    for (std::string& note : endEntry())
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
    const NamePolicy& names = request_.names;
    if (request_.layout != JoinOptions::Layout::Flat || names.writesEveryFile() ||
        names.rule != SameName::Replace || request_.entries.size() < 2)
        return;
    std::error_code ec;
    const platform::FolderHandle destination =
        platform::FolderHandle::open(request_.destination, ec);
    if (ec)
        return; // the entries say why
    const platform::NameCase nameCase = destination.nameCase();
    const FolderIdSet stopAt = folderAndAncestors(destination); // as the entries' own walks
    for (size_t index = 0; index < request_.entries.size(); ++index) {
        const fs::path& entry = request_.entries[index];
        platform::FolderHandle root =
            entry.empty() ? platform::FolderHandle() : platform::FolderHandle::open(entry, ec);
        if (!root.valid() || stopAt.count(root.id()))
            continue;
        NameCollector collector(nameCase, run_.lastEntry, index);
        JoinOptions walkOptions = options(JoinOptions::Layout::Names);
        walkOptions.run = RunKind::Dry;
        walkOptions.events = &collector;
        RunState scratch;
        CopyFailures unheard; // the entry's own walk reports them
        TreeJoin walk(walkOptions, scratch, unheard);
        walk.addRoot(entry, std::move(root));
        walk.run(request_.destination, platform::FolderHandle(), &stopAt);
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
// flight, not by the disk: there many workers pay, where on a local disk two are best.
void JoinEngine::fitWorkers(const fs::path& entry, const fs::path& destination) {
    const auto remote = [](const fs::path& folder) {
        std::error_code ec;
        const platform::FolderHandle handle =
            folder.empty() ? platform::FolderHandle() : platform::FolderHandle::open(folder, ec);
        return handle.valid() && handle.storage() == platform::FolderHandle::Storage::Remote;
    };
    const bool shared = remote(entry) || remote(destination);
    pipeline_.setWorkers(shared ? kSharedWorkers : CopyPipeline::defaultWorkers(),
                         pump_.throttled());
}

// What the entry kept but not as asked is said once for it, and not as failures: copies whose
// data is complete but whose mode or times could not be set, and links to folders inside the
// entry, which were copied at their own places instead, and, in files-only mode, second ways to a
// folder walked once, whose files are all in the flat destination.
std::vector<std::string> JoinEngine::endEntry() {
    const std::uint64_t copies = pipeline_.tally().metadataLost - lostBefore_;
    const std::uint64_t links = run_.linksNotFollowed - linksBefore_;
    const std::uint64_t again = run_.foldersMetAgain - metAgainBefore_;
    const std::string entry = platform::displayText(entry_);
    std::vector<std::string> notes;
    if (copies > 0)
        notes.push_back(entry + ": the permissions or times of " + std::to_string(copies) +
                        (copies == 1 ? " copy" : " copies") +
                        " could not be set (the destination does not store them); the data is "
                        "complete");
    if (links > 0)
        notes.push_back(entry + ": " + std::to_string(links) + (links == 1 ? " link" : " links") +
                        " to folders inside it " + (links == 1 ? "was" : "were") +
                        " not followed; those folders are copied once, at their own places");
    if (again > 0)
        notes.push_back(entry + ": " + std::to_string(again) +
                        (again == 1 ? " folder was" : " folders were") +
                        " reached a second way (through a link or a bind mount); " +
                        (again == 1 ? "its files are" : "their files are") + " copied once");
    for (std::string& note : sweep_.takeNotes()) // what looked like leftovers but stays
        notes.push_back(std::move(note));
    return notes;
}

JoinOptions JoinEngine::options(JoinOptions::Layout layout) {
    JoinOptions options;
    options.layout = layout;
    options.replace = request_.replace;
    options.run = request_.run;
    options.hidden = request_.hidden;
    options.names = request_.names;
    options.filter = request_.filter.empty() ? nullptr : &request_.filter;
    options.events = request_.events ? this : nullptr;
    return options;
}

void JoinEngine::copyFolder(const fs::path& entry, const fs::path& destination) {
    CopyFolder(entry, destination, options(JoinOptions::Layout::Mirror), run_);
}

void JoinEngine::joinFilesOnly(ErrorTrap& trap, const fs::path& entry,
                               const fs::path& destination) {
    TreeJoin walk(options(JoinOptions::Layout::Flat), run_, failures_);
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
    const CopyPipeline::Tally done = pipeline_.tally();
    JoinTally out = run_.tally; // skipped, colliding, excluded and looked-at files
    out.copied += done.copied;
    out.replaced += done.replaced;
    out.keptBoth += done.keptBoth;
    out.unchanged += done.unchanged;
    out.identical += done.identical;
    out.kept += done.kept;
    out.newer += done.newer;
    out.bytes += done.bytes;
    return out;
}

void JoinEngine::tell(JoinEvent event) {
    event.entry = entryIndex_;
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
        return tellFile(Type::Replaced, copy);
    default: // a same-name rule left it out: nothing was written
        return tellFile(Type::Skipped, copy);
    }
}

} // namespace tandrel
