/*
 * Runs the join command behind the window: it checks that folders were added and that the
 * destination exists, then joins each listed entry in turn. Every window call and every copy runs
 * as a numbered step of one ErrorTrap, so a failing step is reported and the run goes on with the
 * next step. Per-file copy problems go to failures_ and are shown together at the end. The
 * window's pending events run between steps and files through pump_, and LongCommand keeps those
 * events from starting a second run inside this one.
 */
#include "join/JoinRun.h"

#include "join/FolderCopy.h"
#include "join/FolderPaths.h"
#include "join/FolderWalker.h"
#include "join/JoinError.h"
#include "join/LongCommand.h"
#include "join/Maker.h"
#include "join/Platform.h"

#include <algorithm>

namespace tandrel {

namespace {

using Kind = CopyFailures::Kind;

bool isExistingFolder(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool startsWithTilde(const fs::path& name) {
    const auto& text = name.native();
    return !text.empty() && text.front() == '~';
}

} // namespace

JoinRun::JoinRun(JoinWindow& window, EventPump::Clock::duration pumpInterval)
    : window_(window), pump_([&window] { window.processEvents(); }, pumpInterval),
      copier_(pump_.throttled()) {}

// Scales a 1-based index to a percentage and clamps it. For example, entry 3 of 4 gives 75.0, and
// entry 5 after the list shrank to 4 gives 125, which is clamped to 100.
double JoinRun::progressFor(int index, int count) {
    if (count <= 0)
        return 100.0; // the list was emptied under the run
    return std::clamp(static_cast<double>(index) / count * 100.0, 0.0, 100.0);
}

JoinRun::Outcome JoinRun::run() {
    // A click on the button while the events of a running join are being pumped lands here. It is
    // ignored rather than starting a nested run.
    if (LongCommand::running())
        return Outcome::Ignored;
    LongCommand busy;
    ErrorTrap trap(window_, kLocation, [this] { return extraBlock(); });
    const Outcome outcome = runSteps(trap);
    // Keeps the number of steps that failed, which the trap counts even after it has reported
    // them.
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
    // The count is read once, so entries added during the run are not joined. Entries removed
    // during the run make entryPath fail at step 124.
    trap.step(116, [&] { bound = window_.entryCount(); });
    for (int index = 1; index <= bound; ++index)
        joinEntry(index, trap);
    // Every file and folder problem of every entry is summarised in one box after the loop, not
    // one box per entry.
    if (!failures_.empty())
        trap.step(162, [&] { window_.showMessage(failures_.summary()); });
    trap.step(164, [&] { say("Done.", BoxStyle::Plain); });
    trap.step(166, [&] { window_.setPointer(Pointer::Default); });
    trap.step(168, [&] { window_.setProgress(0); });
    return Outcome::Done;
}

void JoinRun::joinEntry(int index, ErrorTrap& trap) {
    // Lets the window repaint and take clicks before each entry, whatever the pump's interval.
    trap.step(118, [&] { pump_.runNow(); });
    trap.step(120, [&] { window_.setProgress(progressFor(index, window_.entryCount())); });
    trap.step(122, [&] { window_.setPointer(Pointer::Hourglass); });
    // An entry that cannot be read (the list shrank meanwhile) is not joined in its place; the
    // report still shows the text the run holds, the previous entry's.
    if (!trap.step(124, [&] { entry_ = source_ = window_.entryPath(index); }))
        return;
    bool foldersMode = true;
    trap.step(126, [&] { foldersMode = window_.foldersModeSelected(); });
    if (foldersMode)
        joinFolder(trap);
    else
        joinFilesOnly(trap);
}

void JoinRun::joinFolder(ErrorTrap& trap) {
    // Creates the destination path before the entry is checked, so it exists even when the entry
    // turns out to be empty.
    trap.step(130, [&] { MakeFolderPath(window_.destinationText()); });
    const bool named = trap.step(130, [&] {
        if (entry_.empty())
            throw JoinError("The source folder entry is empty.");
        // The trimmed text is used only for the message and the error report; the copy below still
        // uses entry_.
        source_ = dropFinalSeparator(source_);
        say(platform::displayText(source_), BoxStyle::Plain);
    });
    // An empty entry fails the step above, so nothing is copied for it.
    if (named)
        trap.step(132, [&] {
            CopyFolder(entry_, window_.destinationText(), true, copier_, pump_.throttled());
        });
}

void JoinRun::joinFilesOnly(ErrorTrap& trap) {
    FolderTree tree(true);
    bool listed = false;
    trap.step(136, [&] { listed = true; });
    platform::FolderHandle destination;
    fs::path shown; // the destination as the user named it, read once for the entry
    platform::FolderHandle root;
    // On a failure to open the destination, openDestination has already recorded why, so the entry
    // is simply left.
    if (!listed || !openDestination(destination, shown))
        return;
    // A source whose identity is in this set would be copied into itself, so the walk stops at
    // such folders and openSource refuses such a root.
    const FolderIdSet stopAt = folderAndAncestors(destination);
    if (!openSource(root, stopAt))
        return;
    // Starts each entry with no protected folders; copyFilesOf protects each folder as it is
    // reached.
    copier_.forgetProtected();
    tree.addRoot(source_, std::move(root));
    WalkHooks hooks;
    hooks.processEvents = pump_.throttled();
    hooks.onUnreadable = [this](const fs::path& folder, const std::string& reason) {
        failures_.add(Kind::FolderUnreadable, folder, "cannot read folder: " + reason);
    };
    hooks.stopAt = &stopAt;
    hooks.onStopped = [this](const fs::path& folder) {
        failures_.add(Kind::FolderSkipped, folder, "cannot copy a folder into itself");
    };
    // All subfolders are gathered first, and files are copied folder by folder only after the
    // whole tree is known.
    trap.step(138, [&] { WalkSubfolders(tree, hooks); });
    for (FolderTree::Index i = 0; i < tree.size(); ++i)
        copyFilesOf(tree, i, destination, shown, trap);
}

bool JoinRun::openDestination(platform::FolderHandle& destination, fs::path& shown) {
    shown = window_.destinationText();
    std::error_code ec;
    if (!shown.empty())
        destination = platform::FolderHandle::open(shown, ec);
    // An empty destination text is recorded as its own reason, because no open was tried and ec is
    // clear.
    if (shown.empty() || ec)
        failures_.add(Kind::FolderUnreadable, shown,
                      "the destination folder cannot be opened: " +
                          (ec ? ec.message() : std::string("no destination folder")));
    return destination.valid();
}

bool JoinRun::openSource(platform::FolderHandle& source, const FolderIdSet& stopAt) {
    std::error_code ec;
    if (entry_.empty()) {
        failures_.add(Kind::EmptyEntry, entry_, "the source folder entry is empty");
        return false;
    }
    source = platform::FolderHandle::open(entry_, ec);
    // A missing path and a path that is not a folder are both reported as not found. Any other
    // open error is reported as unreadable.
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
        failures_.add(Kind::SourceNotFound, entry_, "source folder not found");
    else if (ec)
        failures_.add(Kind::FolderUnreadable, entry_, "cannot read folder: " + ec.message());
    else if (stopAt.count(source.id()))
        failures_.add(Kind::FolderSkipped, entry_, "cannot copy a folder into itself");
    else
        return true;
    return false;
}

void JoinRun::copyFilesOf(FolderTree& tree, FolderTree::Index i,
                          const platform::FolderHandle& destination, const fs::path& shown,
                          ErrorTrap& trap) {
    std::vector<fs::path> names;
    const platform::FolderHandle* folder = nullptr;
    trap.step(144, [&] {
        std::error_code ec;
        folder = &tree.open(i, ec);
        if (!ec)
            names = ListFiles(*folder, "*.*", ec);
        if (ec)
            failures_.add(Kind::FolderUnreadable, tree.path(i),
                          "cannot read folder: " + ec.message());
    });
    // The folder stays null when tree.open threw inside the step, so this check covers a failed
    // step as well as an invalid handle.
    if (!folder || !folder->valid())
        return;
    copier_.protectFolder(folder->id());
    for (const fs::path& name : names) {
        // Files whose names begin with a tilde are never copied.
        if (startsWithTilde(name))
            continue;
        trap.step(152, [&] { copyOne(*folder, tree, i, name, destination, shown); });
        // Runs the events only if the interval has passed, so a folder of many small files does
        // not enter the event loop for each file.
        pump_.runIfDue();
    }
}

void JoinRun::copyOne(const platform::FolderHandle& folder, const FolderTree& tree,
                      FolderTree::Index i, const fs::path& name,
                      const platform::FolderHandle& destination, const fs::path& shown) {
    using Blame = FileCopier::Failure::Blame;
    FileCopier::Failure failure;
    // Passes false so that an existing file of that name is not replaced; all files land flat in
    // the destination under their own names.
    if (copier_.copy(folder, name, destination, name, false, &failure))
        return;
    const fs::path source = withFinalSeparator(tree.path(i)) / name;
    // The blame decides which path the report names: a locked destination folder is one entry for
    // the folder, a target problem also names the target file, and anything else names only the
    // source.
    if (failure.blame == Blame::TargetFolder)
        failures_.addLockedDestination(shown, failure.reason);
    else if (failure.blame == Blame::Target)
        failures_.add(Kind::File, source, failure.reason, withFinalSeparator(shown) / name);
    else
        failures_.add(Kind::File, source, failure.reason);
}

void JoinRun::say(const std::string& text, BoxStyle style) {
    window_.showMessage({text, maker::kProgramTitle, style, {}});
}

// Read by the trap at each report, so it shows the source and destination as they stand when a
// step fails.
std::string JoinRun::extraBlock() const {
    return "\r\n\r\nfile1:" + platform::displayText(source_) + "\r" +
           "Text2: " + platform::displayText(window_.destinationText());
}

} // namespace tandrel
