/*
 * Builds the main window and connects it to the list commands, the join run and the stored
 * settings. The constructor creates the controls, names them for screen readers, places them in
 * twips and sets the tab order before SourceListCommands and PointerHover are made, because both
 * read the control pointers and the list. Every change to the source list goes through
 * edits_.request, whether it comes from a button, a double-click, the Delete key or a drop.
 * PushButton2_Click applies any held edits once a join has finished.
 */
#include "ui/Form1.h"

#include "join/command/About.h"
#include "join/command/ErrorTrap.h"
#include "join/command/JoinRun.h"
#include "join/command/LongCommand.h"
#include "shell/Dialogs.h"
#include "shell/PathText.h"
#include "shell/Settings.h"
#include "shell/ShellRoutines.h"
#include "shell/Twips.h"
#include "sources/FolderPicker.h"
#include "ui/DestinationDrops.h"
#include "ui/PlainFrameStyle.h"
#include "ui/PointerHover.h"
#include "ui/SourceListView.h"

#include <QApplication>
#include <QCloseEvent>

#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <cstdlib>
#include <new>

namespace tandrel::ui {

namespace {

QFont arial(double points) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

// Both the Window and Button roles are set, so a button's face is white too. Autofill makes the
// widget paint that background itself.
void paintWhite(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Button, Qt::white);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// Every command button is made here: in the button font, white, and never auto-default, so a
// button that takes focus does not become the one Enter presses.
QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setFont(arial(11.25));
    b->setAutoDefault(false);
    paintWhite(b);
    return b;
}

} // namespace

Form1::Form1(shell::Dialogs& dialogs, shell::Settings& settings,
             std::filesystem::path programFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      dialogs_(dialogs), settings_(settings) {
    setObjectName(QStringLiteral("Form1"));
    dialogs_.setOwner(this);
    setWindowTitle(QStringLiteral("Form1"));
    setFont(arial(9));
    paintWhite(this);
    // The size is given in twips and turned into pixels by shell::twipsSize. With the fixed-size
    // hint, the window cannot be resized.
    setFixedSize(shell::twipsSize(7785, 6180));
    // The order matters: describeControls, placeControls, setTabOrder and connectHandlers all
    // dereference the control pointers that createControls fills, and those pointers stay null
    // until then.
    createControls();
    describeControls();
    placeControls();
    setTabOrder();
    // The commands edit list_ directly and reach the window only through this bundle: the dialogs,
    // callbacks for the pointer and for pumping events, and the program folder, which is moved in.
    // The callbacks capture this, which holds because commands_ is a member owned by the window.
    commands_ = std::make_unique<sources::SourceListCommands>(
        list_,
        sources::SourceListCommands::Window{dialogs_, [this](Pointer p) { setPointer(p); },
                                            [this] { processEvents(); }, std::move(programFolder)});
    connectHandlers();
    // PointerHover makes itself a child of this window, so Qt deletes it with the window. It must
    // come after createControls because it reads the frames, the list and the buttons.
    new PointerHover(*this);
}

Form1::~Form1() = default;

void Form1::createControls() {
    ListView1 = new SourceListView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(&list_);
    ListView1->setFont(arial(9));
    ListView1->setToolTip(QStringLiteral("Double-click item to remove it. Move bar to right and "
                                         "out of window to reveal full names."));
    PushButton3 = button(this, "PushButton3", QStringLiteral("Add Folder(s)"));
    PushButton5 = button(this, "PushButton5", QStringLiteral("Add All Subfolders In Folder"));
    PushButton10 = button(this, "PushButton10", QStringLiteral("Load List Of Folders From File"));
    PushButton7 = button(this, "PushButton7", QStringLiteral("Clear List"));
    PushButton4 = button(this, "PushButton4", QStringLiteral("Help"));
    PushButton6 = button(this, "PushButton6", QStringLiteral("Load Sample/Example Folders"));
    Frame2 = new QGroupBox(QStringLiteral("Destination Folder"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    paintWhite(Frame2);
    Text2 = new QLineEdit(Frame2);
    Text2->setObjectName(QStringLiteral("Text2"));
    new DestinationDrops(*Text2);
    PushButton1 = button(Frame2, "PushButton1", QStringLiteral("..."));
    Frame1 = new QGroupBox(QStringLiteral("Copy What"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    paintWhite(Frame1);
    // One PlainFrameStyle serves both frames. setStyle does not take ownership, so the form is
    // made its parent and deletes it.
    auto* frameStyle = new PlainFrameStyle;
    frameStyle->setParent(this);
    Frame1->setStyle(frameStyle);
    Frame2->setStyle(frameStyle);
    Option1 = new QRadioButton(
        QStringLiteral("Copy source folders and files into destination folder"), Frame1);
    Option1->setObjectName(QStringLiteral("Option1"));
    // Option1 starts checked. The two buttons share Frame1, so checking one unchecks the other.
    // This runs before connectHandlers, so it writes no setting.
    Option1->setChecked(true);
    Option2 = new QRadioButton(
        QStringLiteral("Copy only files found in source folders into destination folder"), Frame1);
    Option2->setObjectName(QStringLiteral("Option2"));
    paintWhite(Option1);
    paintWhite(Option2);
    PushButton2 = button(this, "PushButton2", QStringLiteral("Start Joining"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // A 0 to 100 range lets setProgress pass a percentage straight through. The text is hidden, so
    // the format string is never shown.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setFormat(QStringLiteral("Progress Bar"));
    ProgressBar1->setTextVisible(false);
}

// What a screen reader says of each control: its caption where it has one.
void Form1::describeControls() {
    struct Words {
        QWidget* control;
        QString name, description;
    };
    // A button's visible caption is also its accessible name, so the two cannot drift apart.
    const auto caption = [](QAbstractButton* b) { return b->text(); };
    const Words words[] = {
        {ListView1, QStringLiteral("Source folders"),
         QStringLiteral("The folders to join, in order. Double-click an entry or press Delete "
                        "to remove it.")},
        {PushButton3, caption(PushButton3), QStringLiteral("Adds one folder to the list.")},
        {PushButton5, caption(PushButton5),
         QStringLiteral("Adds a folder and every folder below it to the list.")},
        {PushButton10, caption(PushButton10),
         QStringLiteral("Adds the folders named in one or more list files.")},
        {PushButton7, caption(PushButton7), QStringLiteral("Removes every folder from the list.")},
        {PushButton4, caption(PushButton4),
         QStringLiteral("Says where to ask questions. F1 does the same.")},
        {PushButton6, caption(PushButton6),
         QStringLiteral("Adds the two sample folders that come with the program.")},
        {Frame2, Frame2->title(), QStringLiteral("The folder the source folders are joined into.")},
        {Text2, QStringLiteral("Destination folder"),
         QStringLiteral("The destination folder's path. Type it, browse for it, or drop a "
                        "folder here.")},
        {PushButton1, QStringLiteral("Browse for the destination folder"),
         QStringLiteral("Opens a dialog to pick the destination folder.")},
        {Frame1, Frame1->title(), QStringLiteral("How the source folders are copied.")},
        {Option1, caption(Option1),
         QStringLiteral("Each source folder becomes a folder of its own name in the "
                        "destination folder.")},
        {Option2, caption(Option2),
         QStringLiteral("Every file found is copied straight into the destination folder; no "
                        "folder is made.")},
        {PushButton2, caption(PushButton2),
         QStringLiteral("Joins every listed folder into the destination folder.")},
        {ProgressBar1, QStringLiteral("Join progress"),
         QStringLiteral("How far the join has come.")},
    };
    for (const Words& w : words) {
        w.control->setAccessibleName(w.name);
        w.control->setAccessibleDescription(w.description);
    }
}

void Form1::placeControls() {
    struct Place {
        QWidget* widget;
        int left, top, width, height;
    };
    // Values are left, top, width and height in twips. The text box, the browse button and the
    // option buttons are children of a frame, so their positions count from that frame's top-left
    // corner.
    const Place places[] = {
        {ListView1, 120, 120, 7560, 1455},    {PushButton3, 120, 1680, 3740, 405},
        {PushButton5, 3960, 1680, 3720, 405}, {PushButton10, 120, 2190, 3735, 405},
        {PushButton7, 3960, 2190, 3720, 405}, {PushButton4, 120, 2700, 3735, 405},
        {PushButton6, 3960, 2700, 3720, 405}, {Frame2, 120, 3180, 7560, 800},
        {Text2, 240, 300, 6375, 345},         {PushButton1, 6720, 300, 585, 345},
        {Frame1, 120, 4020, 7560, 1005},      {Option1, 180, 300, 4965, 240},
        {Option2, 180, 650, 6630, 240},       {PushButton2, 120, 5145, 7560, 405},
        {ProgressBar1, 120, 5655, 7560, 405},
    };
    for (const Place& p : places)
        p.widget->setGeometry(shell::twipsRect(p.left, p.top, p.width, p.height));
}

void Form1::setTabOrder() {
    // Tab visits the controls in this order. The pairs are chained, so 12 controls take 11
    // setTabOrder calls.
    QWidget* const order[] = {ListView1,   Option1,      Option2,     PushButton3,
                              PushButton5, PushButton10, PushButton7, PushButton2,
                              Text2,       PushButton1,  PushButton4, PushButton6};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
    ProgressBar1->setFocusPolicy(Qt::NoFocus);
    Frame1->setFocusPolicy(Qt::NoFocus);
    Frame2->setFocusPolicy(Qt::NoFocus);
}

void Form1::connectHandlers() {
    connect(PushButton1, &QPushButton::clicked, this, &Form1::PushButton1_Click);
    connect(PushButton4, &QPushButton::clicked, this, &Form1::PushButton4_Click);
    // Help's key on Windows, and on most desktops.
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this,
            &Form1::PushButton4_Click);
    connect(PushButton10, &QPushButton::clicked, this, &Form1::PushButton10_Click);
    connect(Text2, &QLineEdit::textChanged, this, &Form1::Text2_Change);
    // toggled also fires for the button that is turned off. Reacting only to true means a change
    // of mode runs one handler once, not both.
    connect(Option1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Option1_Click();
    });
    connect(Option2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Option2_Click();
    });
    connect(PushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(PushButton3, &QPushButton::clicked, this, &Form1::PushButton3_Click);
    connect(PushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(PushButton6, &QPushButton::clicked, this, &Form1::PushButton6_Click);
    connect(PushButton7, &QPushButton::clicked, this, &Form1::PushButton7_Click);
    connect(ListView1, &SourceListView::doubleClickedAnywhere, this, &Form1::ListView1_DblClick);
    connect(ListView1, &SourceListView::keyDown, this, &Form1::ListView1_KeyDown);
    connect(ListView1, &SourceListView::foldersDropped, this, &Form1::appendDroppedFolders);
}

int Form1::entryCount() const {
    return list_.count();
}

fs::path Form1::entryPath(int index) const {
    // index counts from 1, the model's rows from 0: entryPath(1) reads row 0.
    return list_.path(index - 1);
}

fs::path Form1::destinationText() const {
    return shell::toPath(Text2->text());
}

bool Form1::foldersModeSelected() const {
    return Option1->isChecked();
}

void Form1::setProgress(double percent) {
    // The fraction is dropped, not rounded: 99.9 shows as 99.
    ProgressBar1->setValue(static_cast<int>(percent));
}

void Form1::setPointer(Pointer pointer) {
    // pointer_ remembers the choice so the hover handlers can leave an hourglass in place.
    pointer_ = pointer;
    switch (pointer) {
    case Pointer::Hourglass:
        setCursor(Qt::WaitCursor);
        break;
    case Pointer::Hand:
        setCursor(handCursor_);
        break;
    case Pointer::Default:
        setCursor(Qt::ArrowCursor);
        break;
    }
}

void Form1::setCaption(const QString& caption) {
    setWindowTitle(caption);
}

void Form1::setIcon(const QIcon& icon) {
    setWindowIcon(icon);
}

void Form1::setHandPointer(const QCursor& cursor) {
    handCursor_ = cursor;
    // A new hand pointer shows at once only while the hand is the pointer shown. Otherwise it
    // waits for the next setPointer(Hand).
    if (pointer_ == Pointer::Hand)
        setCursor(handCursor_);
}

void Form1::makeListColumn(const QString& heading, int widthTwips) {
    list_.setHeader(heading);
    // The list has one column, section 0. Its width arrives in twips and is turned into pixels.
    ListView1->header()->resizeSection(0, shell::twipsToPixels(widthTwips));
}

void Form1::setDestinationText(const QString& text, shell::TextSave save) {
    // Text2_Change writes the text to the settings unless its signals are blocked.
    const QSignalBlocker quiet(save == shell::TextSave::ShowOnly ? Text2 : nullptr);
    Text2->setText(text);
}

void Form1::setModeSelected(shell::CopyMode mode, bool selected) {
    QRadioButton* button = mode == shell::CopyMode::Folders ? Option1 : Option2;
    if (selected) {
        // If the button is already checked, setChecked(true) changes nothing and emits no toggled
        // signal. In that case the handler is called directly, so the settings are written either
        // way.
        const bool already = button->isChecked();
        button->setChecked(true); // runs the click handling through its signal
        if (already)
            mode == shell::CopyMode::Folders ? Option1_Click() : Option2_Click();
    } else if (button->isChecked()) {
        // An auto-exclusive radio button cannot be unchecked on its own, so exclusivity is lifted
        // for this call. This can leave neither option checked, and the toggled(false) it emits is
        // ignored, so nothing is saved.
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    }
}

void Form1::processEvents() {
    QCoreApplication::processEvents();
}

void Form1::showMessage(const Message& message) {
    dialogs_.showMessage(message);
}

void Form1::PushButton2_Click() {
    // The run gets this window as its JoinWindow. Only std::bad_alloc, from building or running
    // it, is caught here and reported at step 100. Any other exception leaves the handler without
    // applyHeld.
    try {
        JoinRun run(*this);
        run.run();
    } catch (const std::bad_alloc&) { // no memory even to set the run up
        ReportError(dialogs_, ErrorTrap::kOutOfMemory, JoinRun::kLocation, 100);
    }
    edits_.applyHeld(); // "Done." is closed: the list may change again
}

void Form1::PushButton1_Click() {
    ErrorTrap trap(dialogs_, kBrowseLocation);
    fs::path picked;
    trap.step(100, [&] { picked = sources::PickFolder(dialogs_, sources::kPickFolderPrompt); });
    // An empty path, as from a cancelled picker, leaves the field as it was.
    if (picked.empty())
        return;
    trap.step(104, [&] { setPointer(Pointer::Hourglass); });
    // Setting the text fires Text2_Change, which stores the normalized path in the settings.
    trap.step(106, [&] { Text2->setText(shell::toText(sources::NormalizeFolderPath(picked))); });
    trap.step(112, [&] { setPointer(Pointer::Default); });
}

void Form1::PushButton4_Click() {
    ErrorTrap trap(dialogs_, kHelpLocation);
    trap.step(100, [&] {
        dialogs_.showMessage(
            {shell::helpText().toStdString(), about::kProgramTitle, BoxStyle::Plain, {}});
    });
}

void Form1::PushButton10_Click() {
    // The command goes through edits_.request, which may hold it, like every other list change.
    edits_.request([this] { commands_->addFromListFiles(); });
}

void Form1::Text2_Change() {
    // This runs on every change to the text, typed or set in code, unless setDestinationText
    // blocked the signal, so each keystroke is stored.
    settings_.write(shell::Settings::kOutputFolder, Text2->text());
}

void Form1::Option1_Click() {
    saveOptions();
}

void Form1::Option2_Click() {
    saveOptions();
}

void Form1::saveOptions() {
    // Both values are written each time, so the stored pair matches the two buttons as they stand
    // at that moment.
    settings_.writeTruth(shell::Settings::kOption1, Option1->isChecked());
    settings_.writeTruth(shell::Settings::kOption2, Option2->isChecked());
}

void Form1::PushButton3_Click() {
    edits_.request([this] { commands_->addFolder(); });
}

void Form1::PushButton5_Click() {
    edits_.request([this] { commands_->addFolderTree(); });
}

void Form1::PushButton6_Click() {
    edits_.request([this] { commands_->addSamples(); });
}

void Form1::PushButton7_Click() {
    edits_.request([this] { commands_->clearList(); });
}

void Form1::ListView1_DblClick() {
    removeSelectedEntry();
}

void Form1::ListView1_KeyDown(int keyCode, int /*shift: any state removes alike*/) {
    if (keyCode == SourceListView::kDeleteKey)
        removeSelectedEntry();
}

void Form1::removeSelectedEntry() {
    const int row = ListView1->selectedRow();
    // Held, the edit still takes the entry clicked: earlier held edits may move or remove it.
    const QPersistentModelIndex entry(row < 0 ? QModelIndex() : list_.index(row, 0));
    // entry turns invalid if its row is removed before the edit runs. removeEntry then gets -1, as
    // it does when nothing was selected.
    edits_.request([this, entry] { commands_->removeEntry(entry.isValid() ? entry.row() : -1); });
}

void Form1::Form_MouseMove() {
    // The hourglass set by a long command is never replaced by a hover. Other pointers follow the
    // mouse.
    if (pointer_ != Pointer::Hourglass)
        setPointer(Pointer::Default);
}

void Form1::PushButton_MouseMove() {
    if (pointer_ != Pointer::Hourglass)
        setPointer(Pointer::Hand);
}

void Form1::closeEvent(QCloseEvent* event) {
    // std::_Exit below skips destructors and exit handlers. When no command is running, the close
    // goes on the usual way.
    QWidget::closeEvent(event);
    // Closing the window ends the program at once, also in the middle of a long command: every
    // setting is stored already, and a copy cut short leaves only a temporary file that the
    // next run into that folder sweeps away.
    if (LongCommand::running() || commands_->walking())
        std::_Exit(0);
}

void Form1::appendDroppedFolders(const std::vector<fs::path>& folders) {
    // folders is copied into the lambda because the edit may run after the signal's vector is
    // gone. Each path is normalized before it is appended.
    edits_.request([this, folders] {
        for (const fs::path& folder : folders)
            list_.append(sources::NormalizeFolderPath(folder));
    });
}

} // namespace tandrel::ui
