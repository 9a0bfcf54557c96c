#pragma once
// The commands that fill and prune the source folder list: "Add Folder(s)", "Add All Subfolders
// In Folder", "Load Sample/Example Folders", "Clear List", and removing one entry.

#include "join/JoinWindow.h"

#include <QString>

#include <filesystem>
#include <functional>

class QWidget;

namespace tandrel {
class ErrorTrap;
}

namespace tandrel::ui {
class Dialogs;
}

namespace tandrel::sources {

class SourceList;

class SourceListCommands {
public:
    struct Window {
        ui::Dialogs& dialogs;
        QWidget* owner;
        std::function<void(Pointer)> setPointer;
        std::function<void()> processEvents;
        std::filesystem::path programFolder; // where the program file lies
    };

    SourceListCommands(SourceList& list, Window window);

    void addFolder();          // "Add Folder(s)"
    void addFolderTree();      // "Add All Subfolders In Folder"
    void addSamples();         // "Load Sample/Example Folders"
    void clearList();          // "Clear List"
    void addFromListFiles();   // "Load List Of Folders From File"
    void removeEntry(int row); // double-click or Delete; row -1 when nothing is selected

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
};

} // namespace tandrel::sources
