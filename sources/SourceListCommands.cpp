/*
 * Turns the source-list commands into edits of a SourceList. Each command runs as numbered steps
 * of an ErrorTrap that carries the command's location text. addFolder and addFolderTree share
 * pickFolder, which returns an empty path on cancel and otherwise sets the hourglass that each
 * command sets back to the default pointer as its last step. addFolderTree appends the picked
 * folder first, then walks its tree while pending events run, and walks_ counts that walk so that
 * walking() reports it.
 */
#include "sources/SourceListCommands.h"

#include "join/command/About.h"
#include "join/command/ErrorTrap.h"
#include "join/command/EventPump.h"
#include "join/command/FolderListFile.h"
#include "join/copy/FolderPaths.h"
#include "join/copy/FolderWalker.h"
#include "join/platform/Platform.h"
#include "shell/Dialogs.h"
#include "sources/FolderPicker.h"
#include "sources/SourceList.h"

#include <iterator>

namespace tandrel::sources {

namespace fs = std::filesystem;

namespace {

// Counts a walk for as long as it runs, also when it ends with an error.
class Counted {
public:
    // The destructor undoes the increment however the scope ends, an exception included, so nested
    // walks unwind walks_ back to where it was.
    explicit Counted(int& count) : count_(count) { ++count_; }
    ~Counted() { --count_; }
    // Not copyable: a copy would decrement the counter a second time.
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

private:
    int& count_;
};

} // namespace

SourceListCommands::SourceListCommands(SourceList& list, Window window)
    : list_(list), window_(std::move(window)) {}

fs::path SourceListCommands::pickFolder(ErrorTrap& trap) {
    fs::path picked;
    trap.step(100, [&] { picked = PickFolder(window_.dialogs, kPickFolderPrompt); });
    if (!picked.empty()) // a cancelled picker leaves the pointer as it was
        trap.step(104, [&] { window_.setPointer(Pointer::Hourglass); });
    return picked;
}

void SourceListCommands::addFolder() {
    ErrorTrap trap(window_.dialogs, kAddFolderLocation);
    const fs::path picked = pickFolder(trap);
    if (picked.empty())
        return;
    trap.step(106, [&] { list_.append(NormalizeFolderPath(picked)); });
    trap.step(112, [&] { window_.setPointer(Pointer::Default); });
}

void SourceListCommands::addFolderTree() {
    ErrorTrap trap(window_.dialogs, kAddTreeLocation);
    const fs::path picked = pickFolder(trap);
    if (picked.empty())
        return;
    FolderList folders;
    // The walk grows from this single root; the append after the walk skips this first element,
    // because the picked folder was already appended in its normalized form.
    trap.step(108, [&] { folders.push_back(withFinalSeparator(picked)); });
    trap.step(110, [&] { list_.append(NormalizeFolderPath(picked)); });
    // The walk lets pending events run; a command clicked meanwhile runs inside it, "Start
    // Joining" included. Only a join run keeps a second join run out.
    trap.step(116, [&] {
        // Alive for the whole walk, so walking() is true while commands clicked meanwhile run from
        // the pump.
        const Counted walking(walks_);
        EventPump pump(window_.processEvents, window_.pumpInterval);
        WalkHooks hooks;
        // Events run at most once per pumpInterval, 15 ms unless the window sets another.
        hooks.processEvents = pump.throttled();
        AddSubfolders(folders, hooks);
    });
    // The picked folder is in the list already; its subfolders follow in walk order.
    trap.step(122, [&] {
        if (!folders.empty())
            list_.append(FolderList(std::next(folders.begin()), folders.end()));
    });
    trap.step(126, [&] { window_.setPointer(Pointer::Default); });
}

void SourceListCommands::addSamples() {
    ErrorTrap trap(window_.dialogs, kSamplesLocation);
    // The paths are built under the program folder without checking that they exist.
    const fs::path samples = window_.programFolder / "Samples";
    trap.step(100, [&] { list_.append(samples / "Folder1"); });
    trap.step(102, [&] { list_.append(samples / "Folder2"); });
}

void SourceListCommands::clearList() {
    ErrorTrap trap(window_.dialogs, kClearLocation);
    trap.step(100, [&] { list_.clear(); });
}

void SourceListCommands::addFromListFiles() {
    ErrorTrap trap(window_.dialogs, kListFileLocation);
    std::vector<fs::path> files;
    trap.step(108, [&] { files = window_.dialogs.pickFiles(kListFileTitle, kListFileFilter); });
    // A single file takes steps 116, 118 and 120; with several, every file reuses 134, 136 and
    // 138.
    if (files.size() == 1) {
        addFromListFile(trap, files.front(), 116);
        return;
    }
    for (const fs::path& file : files)
        addFromListFile(trap, file, 134);
}

void SourceListCommands::addFromListFile(ErrorTrap& trap, const fs::path& file, int firstStep) {
    bool bad = false;
    trap.step(firstStep, [&] { bad = IsBadFileName(file); });
    if (!bad) {
        trap.step(firstStep + 2, [&] {
            LoadFolderListFile(window_.dialogs, file, [&](const fs::path& p) { list_.append(p); });
        });
        return;
    }
    trap.step(firstStep + 4, [&] {
        // Two carriage returns set the reason apart from the file's displayed name.
        window_.dialogs.showMessage(
            {platform::displayText(file) +
                 "\r\rwas not added because it has bad characters in the filename.",
             about::kProgramTitle,
             BoxStyle::Plain,
             {}});
    });
}

void SourceListCommands::removeEntry(int row) {
    // A row of -1, when nothing is selected, reaches removeAt as it is; whatever it raises goes to
    // the silent trap rather than to the window's dialogs.
    ErrorTrap::silent().step(0, [&] { list_.removeAt(row); });
}

} // namespace tandrel::sources
