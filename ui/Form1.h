#pragma once
// The main window: the source folder list, the destination folder, the copy mode, the command
// buttons and the progress bar. The join run reaches it through JoinWindow, start-up through
// StartUpWindow, and the list commands through the dialog seam.

#include "join/command/JoinWindow.h"
#include "shell/StartUpWindow.h"
#include "sources/ListEdits.h"
#include "sources/SourceList.h"
#include "sources/SourceListCommands.h"

#include <QCursor>
#include <QWidget>

#include <filesystem>
#include <memory>

class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace tandrel::shell {
class Dialogs;
class Settings;
} // namespace tandrel::shell

namespace tandrel::ui {

class SourceListView;

class Form1 : public QWidget, public JoinWindow, public shell::StartUpWindow {
    Q_OBJECT
public:
    Form1(shell::Dialogs& dialogs, shell::Settings& settings, std::filesystem::path programFolder,
          QWidget* parent = nullptr);
    ~Form1() override;

    // JoinWindow
    int entryCount() const override;
    fs::path entryPath(int index) const override;
    fs::path destinationText() const override;
    bool foldersModeSelected() const override;
    void setProgress(double percent) override;
    void setPointer(Pointer pointer) override;
    void processEvents() override;
    void showMessage(const Message& message) override;

    // StartUpWindow
    QWidget& widget() override { return *this; }
    void setCaption(const QString& caption) override;
    void setIcon(const QIcon& icon) override;
    void setHandPointer(const QCursor& cursor) override;
    void makeListColumn(const QString& heading, int widthTwips) override;
    void setDestinationText(const QString& text, shell::TextSave save) override;
    void setModeSelected(shell::CopyMode mode, bool selected) override;

    Pointer mousePointer() const { return pointer_; }

    sources::SourceList& sourceList() { return list_; }
    SourceListView* ListView1 = nullptr;
    QPushButton *PushButton1 = nullptr, *PushButton2 = nullptr, *PushButton3 = nullptr,
                *PushButton4 = nullptr, *PushButton5 = nullptr, *PushButton6 = nullptr,
                *PushButton7 = nullptr, *PushButton10 = nullptr;
    QGroupBox *Frame1 = nullptr, *Frame2 = nullptr;
    QLineEdit* Text2 = nullptr;
    QRadioButton *Option1 = nullptr, *Option2 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

    static constexpr char kBrowseLocation[] = "in Tandrel11/7/2013.Form1.PushButton1_Click ";
    static constexpr char kHelpLocation[] = "in Tandrel11/7/2013.Form1.PushButton4_Click ";

public Q_SLOTS:
    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton4_Click();
    void PushButton10_Click();
    void Text2_Change();
    void Option1_Click();
    void Option2_Click();
    void PushButton3_Click();
    void PushButton5_Click();
    void PushButton6_Click();
    void PushButton7_Click();
    void ListView1_DblClick();
    void ListView1_KeyDown(int keyCode, int shift);
    // Mouse moves: over the window's surface, its frames or the list; over a command button.
    void Form_MouseMove();
    void PushButton_MouseMove();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void describeControls();
    void placeControls();
    void setTabOrder();
    void connectHandlers();
    void appendDroppedFolders(const std::vector<fs::path>& folders);
    // Removes the selected entry, or the one that was selected when the edit was held.
    void removeSelectedEntry();

    void saveOptions();

    shell::Dialogs& dialogs_;
    shell::Settings& settings_;
    sources::SourceList list_;
    std::unique_ptr<sources::SourceListCommands> commands_;
    sources::ListEdits edits_;
    Pointer pointer_ = Pointer::Default;
    QCursor handCursor_{Qt::PointingHandCursor};
};

} // namespace tandrel::ui
