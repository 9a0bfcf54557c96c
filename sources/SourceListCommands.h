#pragma once
// The commands that fill and prune the source folder list: "Add Folder(s)", "Add All Subfolders
// In Folder", "Load Sample/Example Folders", "Clear List", and removing one entry.

#include "join/command/JoinWindow.h"

#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>

namespace tandrel {
class ErrorTrap;
}

namespace tandrel::shell {
class Dialogs;
}

namespace tandrel::sources {

class SourceList;

class SourceListCommands {
public:
    struct Window {
        shell::Dialogs& dialogs;
        std::function<void(Pointer)> setPointer;
        std::function<void()> processEvents;
        std::filesystem::path programFolder; // where the program file lies
        // How often the walk lets pending events run at the most.
        std::chrono::steady_clock::duration pumpInterval = std::chrono::milliseconds(15);
    };

    SourceListCommands(SourceList& list, Window window);

    void addFolder();          // "Add Folder(s)"
    void addFolderTree();      // "Add All Subfolders In Folder"
    void addSamples();         // "Load Sample/Example Folders"
    void clearList();          // "Clear List"
    void addFromListFiles();   // "Load List Of Folders From File"
    void removeEntry(int row); // double-click or Delete; row -1 when nothing is selected

    // Whether "Add All Subfolders In Folder" is walking the picked folder's tree.
    bool walking() const { return walks_ > 0; }

    static inline const QString kListFileTitle =
        QStringLiteral("Add File(s) - Hold Ctrl to select multiple files");
    static inline const QString kListFileFilter = QStringLiteral("All Files (*.*)");

    static constexpr char kAddFolderLocation[] = "in Tandrel11/7/2013.Form1.PushButton3_Click ";
    static constexpr char kAddTreeLocation[] = "in Tandrel11/7/2013.Form1.PushButton5_Click ";
    static constexpr char kSamplesLocation[] = "in Tandrel11/7/2013.Form1.PushButton6_Click ";
    static constexpr char kClearLocation[] = "in Tandrel11/7/2013.Form1.PushButton7_Click ";
    static constexpr char kListFileLocation[] = "in Tandrel11/7/2013.Form1.PushButton10_Click ";

private:
    // The picked folder, the hourglass set; empty when the picker was cancelled.
    std::filesystem::path pickFolder(ErrorTrap& trap);
    void addFromListFile(ErrorTrap& trap, const std::filesystem::path& file, int firstStep);

    SourceList& list_;
    Window window_;
    int walks_ = 0; // a command clicked during a walk may start another walk inside it
};

} // namespace tandrel::sources
