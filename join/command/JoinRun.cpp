#include "join/command/JoinRun.h"
#include "join/command/FailureSummary.h"

#include "join/command/About.h"
#include "join/command/LongCommand.h"
#include "join/copy/FolderCopy.h"
#include "join/copy/FolderPaths.h"
#include "join/copy/FolderWalker.h"
#include "join/copy/JoinError.h"
#include "join/platform/Platform.h"

#include <algorithm>

namespace tandrel {

namespace {

using Kind = CopyFailures::Kind;

bool isExistingFolder(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

} // namespace

JoinRun::JoinRun(JoinWindow& window, EventPump::Clock::duration pumpInterval)
    : window_(window), pump_([&window] { window.processEvents(); }, pumpInterval) {
    run_.pipeline = &pipeline_;
    run_.sweep = &sweep_;
    run_.pump = pump_.throttled();
}

double JoinRun::progressFor(int index, int count) {
    if (count <= 0)
        return 100.0; // the list was emptied under the run
    return std::clamp(static_cast<double>(index) / count * 100.0, 0.0, 100.0);
}

JoinRun::Outcome JoinRun::run() {
    if (LongCommand::running())
        return Outcome::Ignored;
    LongCommand busy;
    ErrorTrap trap(window_, kLocation, [this] { return extraBlock(); });
    Outcome outcome = Outcome::OutOfMemory;
    // Between the steps only memory can fail; it is reported as a step's failure is, never
    // raised into the window's event loop.
    trap.step(kBetweenSteps, [&] { outcome = runSteps(trap); });
    reports_ = trap.failures();
    return outcome;
}

JoinRun::Outcome JoinRun::runSteps(ErrorTrap& trap) {
    bool empty = false;
    trap.step(100, [&] { empty = window_.entryCount() == 0; });
    if (empty) {
        trap.step(170, [&] { say("No folders added.", BoxStyle::Plain); });
        return Outcome::NoFolders;
    }
    bool destinationExists = false;
    trap.step(102, [&] { destinationExists = isExistingFolder(window_.destinationText()); });
    if (!destinationExists) {
        trap.step(104, [&] { say("Destination folder does not exists.", BoxStyle::Exclamation); });
        return Outcome::NoDestination;
    }
    int bound = 0;
    trap.step(116, [&] { bound = window_.entryCount(); });
    protectSources(bound);
    for (int index = 1; index <= bound; ++index)
        joinEntry(index, trap);
    if (!failures_.empty())
        trap.step(162, [&] { window_.showMessage(FailureSummary(failures_)); });
    if (!notes_.empty())
        trap.step(162, [&] { say(notes_, BoxStyle::Information); });
    trap.step(164, [&] { say("Done.", BoxStyle::Plain); });
    trap.step(166, [&] { window_.setPointer(Pointer::Default); });
    trap.step(168, [&] { window_.setProgress(0); });
    return Outcome::Done;
}

void JoinRun::joinEntry(int index, ErrorTrap& trap) {
    trap.step(118, [&] { pump_.runNow(); });
    trap.step(120, [&] { window_.setProgress(progressFor(index, window_.entryCount())); });
    trap.step(122, [&] { window_.setPointer(Pointer::Hourglass); });
    // An entry that cannot be read (the list shrank meanwhile) is not joined in its place; the
    // report still shows the text the run holds, the previous entry's.
    if (!trap.step(124, [&] { entry_ = source_ = window_.entryPath(index); }))
        return;
    bool foldersMode = true;
    trap.step(126, [&] { foldersMode = window_.foldersModeSelected(); });
    const std::uint64_t lostBefore = pipeline_.tally().metadataLost;
    const std::uint64_t linksBefore = run_.linksNotFollowed;
    if (foldersMode)
        joinFolder(trap);
    else
        joinFilesOnly(trap);
    noteKept(pipeline_.tally().metadataLost - lostBefore, run_.linksNotFollowed - linksBefore);
}

// The sweep of leftovers never removes a file from any source of the run, not only from the one
// being joined: every entry's folder is known before the first copy. An entry that cannot be
// read or opened now protects nothing; the run reports it when it gets there.
void JoinRun::protectSources(int count) {
    FolderIdSet entries;
    for (int index = 1; index <= count; ++index) {
        try {
            std::error_code ec;
            const fs::path entry = window_.entryPath(index);
            const platform::FolderHandle folder =
                entry.empty() ? platform::FolderHandle() : platform::FolderHandle::open(entry, ec);
            if (folder.valid())
                entries.insert(folder.id());
        } catch (const std::exception&) {
        }
    }
    sweep_.protectSources(std::move(entries));
}

// What the run kept but could not do as asked is said once for the entry, and not as failures:
// copies whose data is complete but whose mode or times could not be set, and links to folders
// inside the entry, which were copied at their own places instead.
void JoinRun::noteKept(std::uint64_t copies, std::uint64_t links) {
    const std::string entry = platform::displayText(entry_);
    if (copies > 0)
        note(entry + ": the permissions or times of " + std::to_string(copies) +
             (copies == 1 ? " copy" : " copies") +
             " could not be set (the destination does not store them); the data is complete");
    if (links > 0)
        note(entry + ": " + std::to_string(links) + (links == 1 ? " link" : " links") +
             " to folders inside it " + (links == 1 ? "was" : "were") +
             " not followed; those folders are copied once, at their own places");
}

void JoinRun::note(const std::string& text) {
    notes_ += (notes_.empty() ? "" : "\r\n") + text;
}

JoinOptions JoinRun::options(JoinOptions::Layout layout) const {
    return {layout, Replace::Existing, plan_ ? &plan_ : nullptr, handed_ ? &handed_ : nullptr};
}

void JoinRun::joinFolder(ErrorTrap& trap) {
    trap.step(130, [&] { MakeFolderPath(window_.destinationText()); });
    const bool named = trap.step(130, [&] {
        if (entry_.empty())
            throw JoinError("The source folder entry is empty.");
        source_ = dropFinalSeparator(source_);
        say(platform::displayText(source_), BoxStyle::Plain);
    });
    if (named)
        trap.step(132, [&] {
            CopyFolder(entry_, window_.destinationText(), options(JoinOptions::Layout::Mirror),
                       run_);
        });
}

void JoinRun::joinFilesOnly(ErrorTrap& trap) {
    TreeJoin walk(options(JoinOptions::Layout::Flat), run_, failures_);
    bool listed = false;
    trap.step(136, [&] { listed = true; });
    const fs::path shown = window_.destinationText(); // read once for the entry
    platform::FolderHandle destination;
    platform::FolderHandle root;
    if (listed && openDestination(destination, shown)) {
        const FolderIdSet stopAt = folderAndAncestors(destination);
        if (openSource(root, stopAt)) {
            sweep_.forgetProtected();
            walk.addRoot(source_, std::move(root));
            trap.step(138, [&] { walk.run(shown, std::move(destination), &stopAt); });
        }
    }
    // The entry's copies all end before the next entry starts, and their failures take their
    // places among the entry's other failures.
    if (!trap.step(158, [&] { walk.finish(pump_.throttled()); }))
        walk.finish({});
}

bool JoinRun::openDestination(platform::FolderHandle& destination, const fs::path& shown) {
    std::error_code ec;
    if (!shown.empty())
        destination = platform::FolderHandle::open(shown, ec);
    if (shown.empty() || ec) {
        fail(Kind::FolderUnreadable, shown,
             "the destination folder cannot be opened: " +
                 (ec ? ec.message() : std::string("no destination folder")));
        return false;
    }
    return true;
}

bool JoinRun::openSource(platform::FolderHandle& source, const FolderIdSet& stopAt) {
    std::error_code ec;
    if (entry_.empty()) {
        fail(Kind::EmptyEntry, entry_, "the source folder entry is empty");
        return false;
    }
    source = platform::FolderHandle::open(entry_, ec);
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
        fail(Kind::SourceNotFound, entry_, "source folder not found");
    else if (isNameTooLong(ec))
        fail(Kind::FolderUnreadable, entry_, kNameTooLong);
    else if (ec)
        fail(Kind::FolderUnreadable, entry_, kCannotReadFolder + ec.message());
    else if (stopAt.count(source.id()))
        fail(Kind::FolderSkipped, entry_, "cannot copy a folder into itself");
    else
        return true;
    return false;
}

JoinTally JoinRun::tally() {
    const CopyPipeline::Tally done = pipeline_.tally();
    JoinTally out = run_.tally;
    out.copied += done.copied;
    out.replaced += done.replaced;
    out.bytes += done.bytes;
    return out;
}

void JoinRun::say(const std::string& text, BoxStyle style) {
    window_.showMessage({text, about::kProgramTitle, style, {}});
}

std::string JoinRun::extraBlock() const {
    return "\r\n\r\nfile1:" + platform::displayText(source_) + "\r" +
           "Text2: " + platform::displayText(window_.destinationText());
}

} // namespace tandrel
