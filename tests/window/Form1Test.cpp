/*
 * Drives the main window Form1 through its click handlers, its widgets and synthesised key, mouse
 * and drag events, and checks the list, the destination box and the recorded dialogs. Each slot
 * gets a fresh WindowFixture from init, which cleanup destroys, so every test starts with a new
 * window, temp tree and dialog script. ScriptedDialogs stands in for message boxes and pickers:
 * tests queue folderAnswers, read back boxes and prompts, and use onMessage to act while a box is
 * up. The form counts entries from 1 through entryPath, while sourceList rows and select() count
 * from 0.
 */
#include "ui/Form1.h"
#include "shell/Settings.h"
#include "shell/Twips.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempTree.h"
#include "tests/support/WindowFixture.h"
#include "ui/QtDialogs.h"
#include "ui/SourceListView.h"

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QUrl>

using namespace tandrel;
using tandrel::test::listing;
using tandrel::test::ScriptedDialogs;
using tandrel::test::slash;
using tandrel::test::TempTree;
using tandrel::ui::Form1;

namespace {

// Reads every entry back as a path string by walking entryPath from 1 through entryCount
// inclusive, matching the form's 1-based numbering; an empty list gives an empty vector.
std::vector<std::string> entries(Form1& form) {
    std::vector<std::string> out;
    for (int i = 1; i <= form.entryCount(); ++i)
        out.push_back(form.entryPath(i).string());
    return out;
}

// Moves the view's current index instead of clicking, so only the selection changes; row is a
// 0-based model row, so select(form, 0) targets entryPath(1).
void select(Form1& form, int row) {
    form.ListView1->setCurrentIndex(form.sourceList().index(row, 0));
}

// Sends a drag-enter and then a drop synchronously, as a real drag would; the drop goes out even
// if the enter was refused, so callers judge the outcome from the window's state afterwards. The
// stack-held mime data outlives both events.
void dropOn(QWidget* target, const std::vector<fs::path>& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const fs::path& path : paths)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path.string())));
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

// Tells an error report apart from ordinary messages by its "Application Error" title.
bool anyReport(const std::vector<Message>& boxes) {
    return std::any_of(boxes.begin(), boxes.end(),
                       [](const Message& m) { return m.title == "Application Error"; });
}

} // namespace

// tree, dialogs and form point into fixture; they are set in init and dangle once cleanup resets
// it, so no test may keep them past its own slot.
class Form1Test : public QObject {
    Q_OBJECT

    std::unique_ptr<tandrel::test::WindowFixture> fixture;
    TempTree* tree = nullptr;
    ScriptedDialogs* dialogs = nullptr;
    Form1* form = nullptr;

private Q_SLOTS:
    // Each slot starts the window before its body runs, so tests that need files or dialog answers
    // create them after start, just before the handler that reads them.
    void init() {
        fixture = std::make_unique<tandrel::test::WindowFixture>();
        tree = &fixture->tree;
        dialogs = &fixture->dialogs;
        form = &fixture->start();
    }
    void cleanup() { fixture.reset(); }

    void layoutIsFixedAndAsDrawn() {
        QCOMPARE(form->windowTitle(), QStringLiteral("Tandrel"));
        // A fixed size with equal minimum and maximum and no maximize hint keeps the layout from
        // ever being resized.
        QCOMPARE(form->size(), QSize(519, 412));
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
        // Geometry is given in twips and turned into pixels by shell::twipsRect, so the
        // expectations follow the same conversion the window uses.
        QCOMPARE(form->PushButton5->geometry(), shell::twipsRect(3960, 1680, 3720, 405));
        QCOMPARE(form->Text2->geometry(), shell::twipsRect(240, 300, 6375, 345));
        QCOMPARE(form->PushButton2->text(), QStringLiteral("Start Joining"));
        QCOMPARE(form->PushButton10->text(), QStringLiteral("Load List Of Folders From File"));
        QCOMPARE(form->PushButton6->text(), QStringLiteral("Load Sample/Example Folders"));
        QCOMPARE(form->PushButton1->text(), QStringLiteral("..."));
        QCOMPARE(form->Frame1->title(), QStringLiteral("Copy What"));
        QCOMPARE(form->PushButton3->font().pointSizeF(), 11.25);
        QVERIFY(form->PushButton3->font().bold());
        QCOMPARE(form->Option1->font().pointSizeF(), 9.0);
        QVERIFY(form->Option1->isChecked());
        QCOMPARE(form->sourceList().headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("Source Folder(s)"));
        // The list's single column width goes through shell::twipsToPixels, the same conversion as
        // the rectangle checks above.
        QCOMPARE(form->ListView1->header()->sectionSize(0), shell::twipsToPixels(7000));
        QCOMPARE(form->ProgressBar1->maximum(), 100);
        QCOMPARE(form->ListView1->textElideMode(), Qt::ElideNone); // cut at the column's edge
    }

    // Without a skin the frames and the option buttons are the window's pure white: no shade
    // over a frame's panel, no option button's box showing on it.
    void framesAndOptionsArePureWhite() {
        const QRgb white = qRgb(255, 255, 255);
        for (QGroupBox* frame : {form->Frame1, form->Frame2}) {
            const QImage image = frame->grab().toImage();
            // One column 8 px in from the right edge is sampled from row 24 down to 6 px above the
            // bottom, so the caption at the top and the bottom edge are left out.
            const int x = image.width() - 8; // right of every control in the frame
            for (int y = 24; y < image.height() - 6; ++y)
                QVERIFY2(image.pixel(x, y) == white, qPrintable(frame->objectName()));
        }
        const QImage frame = form->Frame1->grab().toImage();
        for (QRadioButton* option : {form->Option1, form->Option2}) {
            QCOMPARE(option->palette().color(QPalette::Window), QColor(Qt::white));
            // A font wider than Arial (Wine's stand-in for it) runs the text past the option's
            // end, where there is no white left to see: that is the caption-fit suite's question.
            QStyleOptionButton look;
            // The radio contents rectangle from the style gives where the caption starts, so the
            // test can tell whether the caption reaches the widget's end.
            look.initFrom(option);
            const int textStart =
                option->style()
                    ->subElementRect(QStyle::SE_RadioButtonContents, &look, option)
                    .left();
            // When the caption plus 4 px runs past the option's width, the sample point would fall
            // on text, so that option is skipped rather than failed.
            if (textStart + option->fontMetrics().horizontalAdvance(option->text()) + 4 >
                option->width())
                continue;
            // Option geometry is in its parent's coordinates, which is why the point is read
            // against Frame1's grab: 2 px in from the right edge and 3 px down.
            const QPoint end = option->geometry().topRight() + QPoint(-2, 3); // past its text
            QCOMPARE(frame.pixel(end), white);
        }
    }

    // The real box, shown without waiting on it: a short text still leaves its title whole.
    void shortBoxesShowTheirWholeTitle() {
        for (const char* title : {"Tandrel", "Application Error"}) {
            // makeBox returns an owning pointer; show() rather than exec() keeps the test from
            // blocking while the box's width is measured.
            const auto box = ui::QtDialogs::makeBox({"Done.", title, BoxStyle::Plain, {}}, form);
            box->show();
            QVERIFY(QTest::qWaitForWindowExposed(box.get()));
            QFont bold = box->font();
            bold.setBold(true);
            // The needed width is the title's advance in a bold copy of the box font plus
            // kTitleBarRoom; each box must be at least that wide.
            const int titleBar = QFontMetrics(bold).horizontalAdvance(QLatin1String(title)) +
                                 ui::QtDialogs::kTitleBarRoom;
            QVERIFY2(box->width() >= titleBar, title);
        }
    }

    void tabFromTheListGoesIntoTheOptions() {
        form->show();
        form->activateWindow();
        // Focus moves only in an active window, so the test waits for activation before sending
        // Tab.
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->ListView1->setFocus();
        QTest::keyClick(form->ListView1, Qt::Key_Tab);
        // Tab order is checked at two points: from the list into Option1, and from PushButton2
        // onto Text2.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->Option1));
        form->PushButton2->setFocus();
        QTest::keyClick(form->PushButton2, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->Text2));
    }

    // Every control has a name and a description for screen readers; look and layout stay.
    void everyControlIsNamedForScreenReaders() {
        const std::vector<std::pair<QWidget*, QString>> named{
            {form->ListView1, QStringLiteral("Source folders")},
            {form->Text2, QStringLiteral("Destination folder")},
            {form->PushButton1, QStringLiteral("Browse for the destination folder")},
            {form->ProgressBar1, QStringLiteral("Join progress")},
            {form->PushButton2, QStringLiteral("Start Joining")},
            {form->PushButton10, QStringLiteral("Load List Of Folders From File")},
            {form->Frame2, QStringLiteral("Destination Folder")},
            {form->Option2, form->Option2->text()},
        };
        // Each listed control must report exactly this accessible name; Option2's name is its own
        // caption.
        for (const auto& [control, name] : named)
            QCOMPARE(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name), name);
        // Every control the window's accessible tree holds, below the frames too.
        std::vector<QAccessibleInterface*> open{QAccessible::queryAccessibleInterface(form)};
        int controls = 0;
        while (!open.empty()) {
            QAccessibleInterface* node = open.back();
            open.pop_back();
            for (int i = 0; i < node->childCount(); ++i) {
                QAccessibleInterface* child = node->child(i);
                auto* widget = qobject_cast<QWidget*>(child->object());
                // Only named widgets with a parent count, which leaves out the list's header,
                // scroll bars and rows as well as the window itself.
                if (!widget || widget->parentWidget() == nullptr || widget->objectName().isEmpty())
                    continue; // the list's own parts: its header, scroll bars, rows
                ++controls;
                const QString what = widget->objectName();
                QVERIFY2(!child->text(QAccessible::Name).isEmpty(), qPrintable(what));
                QVERIFY2(!child->text(QAccessible::Description).isEmpty(), qPrintable(what));
                // A counted control is pushed so its own children are visited; skipped nodes are
                // not descended into.
                open.push_back(child);
            }
        }
        // Exactly 15 named controls must be found; adding or removing a named control changes this
        // count.
        QCOMPARE(controls, 15);
        // Accessible names must not alter captions or layout, so the browse button's text and
        // Text2's rectangle are checked again.
        QCOMPARE(form->PushButton1->text(), QStringLiteral("..."));
        QCOMPARE(form->Text2->geometry(), shell::twipsRect(240, 300, 6375, 345));
    }

    void f1OpensHelp() {
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->Text2->setFocus();
        // F1 is pressed on the text box, not the window, so the help key must work from inside a
        // control; the result is one box titled "Tandrel".
        QTest::keyClick(form->Text2, Qt::Key_F1);
        QCOMPARE(dialogs->texts(),
                 (std::vector<std::string>{"Questions? Please contact Team Pelmora at "
                                           "https://www.pelmora.example/contact"}));
        QCOMPARE(dialogs->boxes.front().title, std::string("Tandrel"));
    }

    void removalsTakeOnlyTheSelectedEntry() {
        // Two equal "/same/" entries show that removal works by row, not by value: removing row 1
        // leaves the copy at row 2.
        form->sourceList().append({"/a/", "/same/", "/same/", "/c/"});
        // With no current index a double-click removes nothing and shows no box.
        form->ListView1_DblClick(); // nothing selected
        QCOMPARE(form->entryCount(), 4);
        select(*form, 1);
        form->ListView1_DblClick();
        QCOMPARE(entries(*form), (std::vector<std::string>{"/a/", "/same/", "/c/"}));

        form->show();
        form->ListView1->setFocus();
        select(*form, 0);
        // Backspace and A are not removal keys, so the count stays at 3.
        QTest::keyClick(form->ListView1, Qt::Key_Backspace);
        QTest::keyClick(form->ListView1, Qt::Key_A);
        QCOMPARE(form->entryCount(), 3);
        select(*form, 0);
        // Delete removes the current entry whether or not Shift is held.
        QTest::keyClick(form->ListView1, Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(entries(*form), (std::vector<std::string>{"/same/", "/c/"}));
        select(*form, 1);
        QTest::keyClick(form->ListView1, Qt::Key_Delete);
        QCOMPARE(entries(*form), (std::vector<std::string>{"/same/"}));
        QVERIFY(dialogs->boxes.empty());

        // PushButton7 empties the list; removal attempts on the empty list must leave the header
        // intact and show no box.
        form->PushButton7_Click();
        QCOMPARE(form->entryCount(), 0);
        form->ListView1_DblClick();
        QTest::keyClick(form->ListView1, Qt::Key_Delete);
        QCOMPARE(form->sourceList().headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("Source Folder(s)"));
        QVERIFY(dialogs->boxes.empty());
    }

    void addFolderAppendsNormalisedAndCancelChangesNothing() {
        // The answers are used in order: an empty path stands for Cancel, "/" must come back
        // unchanged, and the same folder twice checks that duplicates are appended.
        dialogs->folderAnswers = {fs::path(), "/", tree->folder("pick").string(),
                                  tree->folder("pick").string()};
        form->PushButton3_Click(); // cancelled
        QCOMPARE(form->entryCount(), 0);
        // After a cancel the pointer must be back to default, both in the form's own state and in
        // the Qt cursor shape.
        QCOMPARE(form->mousePointer(), Pointer::Default);
        QVERIFY(form->cursor().shape() != Qt::WaitCursor);
        for (int i = 0; i < 3; ++i)
            form->PushButton3_Click();
        // slash() gives the expected normalised form; a plain "/" is not doubled.
        const std::string pick = slash(*tree / "pick").string();
        QCOMPARE(entries(*form), (std::vector<std::string>{"/", pick, pick}));
        QCOMPARE(dialogs->prompts.front(), QStringLiteral("Please select folder:"));
        QVERIFY(dialogs->boxes.empty());
        QCOMPARE(form->mousePointer(), Pointer::Default);
    }

    // The tree has a hidden branch, A/.hidden, which must be left out along with everything below
    // it.
    void addAllSubfoldersAppendsTheTreeLevelByLevel() {
        tree->folder("A/B/D");
        tree->folder("A/C");
        tree->folder("A/.hidden/below");
        tree->hide("A/.hidden");
        tree->folder("lone");
        dialogs->folderAnswers = {(*tree / "A"), (*tree / "lone"), fs::path()};
        form->PushButton5_Click();
        auto got = entries(*form);
        // Four entries are expected: A, then its two children in either order, then B's child D,
        // so the order is level by level.
        QCOMPARE(got.size(), size_t(4));
        QCOMPARE(got[0], slash(*tree / "A").string());
        std::vector<std::string> level1{got[1], got[2]};
        // Sibling order is not fixed, so the two level-one entries are sorted before comparing.
        std::sort(level1.begin(), level1.end());
        QCOMPARE(level1[0], slash(*tree / "A" / "B").string());
        QCOMPARE(level1[1], slash(*tree / "A" / "C").string());
        QCOMPARE(got[3], slash(*tree / "A" / "B" / "D").string());
        form->PushButton5_Click();
        // The second answer, "lone", has no subfolders and adds only itself: 4 + 1 = 5.
        QCOMPARE(form->entryCount(), 5); // a folder without subfolders adds itself only
        form->PushButton5_Click();       // cancelled
        QCOMPARE(form->entryCount(), 5);
        QCOMPARE(form->mousePointer(), Pointer::Default);
        QVERIFY(dialogs->boxes.empty());
    }

    void namesThatAreNotUtf8KeepTheirBytes() {
#ifdef _WIN32
        QSKIP("Windows names are UTF-16 text, never bare bytes");
#endif
        // The folder name holds a byte that is not UTF-8, so its path must survive as raw native
        // bytes.
        const fs::path odd = tree->folder("top/bad-\xff-name");
        dialogs->folderAnswers = {*tree / "top"};
        form->PushButton5_Click();
        QCOMPARE(form->entryCount(), 2);
        QCOMPARE(form->entryPath(2).native(), slash(odd).native());
        // The stored path keeps those bytes while the shown text carries the replacement
        // character; list text is read with a 0-based row.
        QVERIFY(form->sourceList().text(1).contains(QChar::ReplacementCharacter));
    }

    void samplesAreAppendedEachTimeWithoutSeparator() {
        form->PushButton6_Click();
        form->PushButton6_Click();
        const fs::path samples = *tree / "program" / "Samples";
        // Samples live under program/Samples in the temp tree; each click appends both folders
        // again without removing duplicates and without a trailing separator.
        const std::vector<std::string> one{(samples / "Folder1").string(),
                                           (samples / "Folder2").string()};
        QCOMPARE(entries(*form), (std::vector<std::string>{one[0], one[1], one[0], one[1]}));
    }

    void droppedFoldersAreAppendedAndFilesIgnored() {
        const fs::path folder = tree->folder("dropped");
        const fs::path file = tree->file("a-file.txt");
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder.string())),
                      QUrl::fromLocalFile(QString::fromStdString(file.string()))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form->ListView1->viewport(), &enter);
        // The drag-enter must be accepted on the list's viewport, or no drop would follow.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form->ListView1->viewport(), &drop);
        // Only the folder is appended, in slash() form; the dropped file is ignored and shows no
        // box.
        QCOMPARE(entries(*form), (std::vector<std::string>{slash(folder).string()}));
    }

    // A folder dropped onto the destination box replaces its text; a file gives its folder.
    void dropsOntoTheDestinationNameAFolder() {
        const fs::path folder = tree->folder("drop target");
        const fs::path file = tree->file("elsewhere/a-file.txt");
        form->Text2->setText(QStringLiteral("/was/here/"));
        // Dropping a folder replaces the box's text with that folder in slash() form and also
        // writes it to the stored output folder.
        dropOn(form->Text2, {folder});
        QCOMPARE(form->Text2->text(), QString::fromStdString(slash(folder).string()));
        QCOMPARE(fixture->settings->read(shell::Settings::kOutputFolder, {}), form->Text2->text());
        // With a file first, its containing folder becomes the text, so the first dropped item
        // decides the result.
        dropOn(form->Text2, {file, folder});
        QCOMPARE(form->Text2->text(),
                 QString::fromStdString(slash(tree->folder("elsewhere")).string()));
        // A web URL is not a local file, so its drag-enter must be refused.
        QMimeData web;
        web.setUrls({QUrl(QStringLiteral("https://example.org/x"))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form->Text2, &enter);
        QVERIFY(!enter.isAccepted());
        QCOMPARE(form->entryCount(), 0); // the list is not the target
    }

    void startJoiningRunsBothModesThroughTheWindow() {
        tree->file("program/Samples/Folder1/one.txt", "1");
        tree->file("program/Samples/Folder1/sub/two.txt", "2");
        // A file whose name starts with a tilde is added to check which mode copies it.
        tree->file("program/Samples/Folder1/~skip.txt");
        tree->file("program/Samples/Folder2/three.txt", "3");
        const fs::path dest = tree->folder("dest");
        form->Text2->setText(QString::fromStdString(slash(dest).string()));
        form->PushButton6_Click();
        int lastBar = -1;
        // The hook records the bar's value at each box; after the last box, "Done.", it must be
        // 100, and afterwards the bar is back to 0.
        dialogs->onMessage = [&](const Message&) { lastBar = form->ProgressBar1->value(); };
        form->PushButton2_Click();
        QCOMPARE(dialogs->texts().back(), std::string("Done."));
        // Three boxes: one for each of the two sample entries, then "Done.".
        QCOMPARE(dialogs->boxes.size(), size_t(3)); // one box per entry, then Done.
        QCOMPARE(lastBar, 100);
        QCOMPARE(form->ProgressBar1->value(), 0);
        QCOMPARE(form->mousePointer(), Pointer::Default);
        // In folders mode each entry becomes a subfolder of the destination, subfolders and the
        // tilde file included.
        QCOMPARE(listing(dest), std::string("Folder1/ Folder1/one.txt Folder1/sub/ "
                                            "Folder1/sub/two.txt Folder1/~skip.txt Folder2/ "
                                            "Folder2/three.txt"));

        fs::remove_all(dest);
        fs::create_directory(dest);
        dialogs->boxes.clear();
        // A real click on Option2 switches to files mode, which foldersModeSelected then reports
        // as false.
        QTest::mouseClick(form->Option2, Qt::LeftButton);
        QVERIFY(!form->foldersModeSelected());
        form->PushButton2_Click();
        QCOMPARE(dialogs->texts(), (std::vector<std::string>{"Done."}));
        // Files mode copies files flat into the destination, and the tilde file is not among them.
        QCOMPARE(listing(dest), std::string("one.txt three.txt two.txt"));
    }

    // Edits asked for while a join runs wait until "Done." is closed, then are made in order:
    // the run joins the list as it was, and reports nothing.
    void listEditsDuringARunWaitForDone() {
        const std::vector<std::string> abc{slash(tree->folder("A")).string(),
                                           slash(tree->folder("B")).string(),
                                           slash(tree->folder("C")).string()};
        for (const std::string& entry : abc)
            form->sourceList().append(fs::path(entry));
        const fs::path dest = tree->folder("dest");
        const fs::path dropped = tree->folder("dropped");
        tree->folder("program/Samples/Folder1");
        tree->folder("program/Samples/Folder2");
        form->Text2->setText(QString::fromStdString(slash(dest).string()));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        bool edited = false;
        // The first box during the run triggers the edits; edited stops them from repeating on
        // later boxes.
        dialogs->onMessage = [&](const Message&) {
            if (edited)
                return;
            edited = true;
            select(*form, 0);
            QTest::keyClick(form->ListView1, Qt::Key_Delete);
            // Deleting and then double-clicking the same first row must remove that entry once,
            // not twice.
            select(*form, 0); // the same entry: removed once only
            QTest::mouseDClick(
                form->ListView1->viewport(), Qt::LeftButton, {},
                form->ListView1->visualRect(form->sourceList().index(0, 0)).center());
            QTest::mouseClick(form->PushButton6, Qt::LeftButton);
            dropOn(form->ListView1->viewport(), {dropped});
            // While the box is up the list must still read A, B, C, so the edits are held back.
            QCOMPARE(entries(*form), abc);
        };
        form->PushButton2_Click();
        QVERIFY(!anyReport(dialogs->boxes));
        // The run copied all three folders, so it used the list as it was before the held edits.
        QCOMPARE(listing(dest), std::string("A/ B/ C/"));
        const fs::path samples = *tree / "program" / "Samples";
        // After "Done." the edits apply in the order asked: A removed, the samples appended, then
        // the dropped folder.
        QCOMPARE(entries(*form), (std::vector<std::string>{
                                     abc[1], abc[2], (samples / "Folder1").string(),
                                     (samples / "Folder2").string(), slash(dropped).string()}));

        // Clear List, then an append: the order they were asked in.
        edited = false;
        // This time Clear List is asked before an append, so only the appended samples may remain.
        dialogs->onMessage = [&](const Message&) {
            if (!edited) {
                edited = true;
                QTest::mouseClick(form->PushButton7, Qt::LeftButton);
                QTest::mouseClick(form->PushButton6, Qt::LeftButton);
            }
        };
        form->PushButton2_Click();
        QVERIFY(!anyReport(dialogs->boxes));
        QCOMPARE(entries(*form), (std::vector<std::string>{(samples / "Folder1").string(),
                                                           (samples / "Folder2").string()}));
    }

    void emptyListAndMissingDestinationEndEarly() {
        // With an empty list the run stops after a single box before it checks the destination.
        form->PushButton2_Click();
        QCOMPARE(dialogs->texts(), (std::vector<std::string>{"No folders added."}));
        form->PushButton6_Click();
        form->Text2->setText(QStringLiteral("/no/such/folder"));
        form->PushButton2_Click();
        QCOMPARE(dialogs->texts().back(), std::string("Destination folder does not exists."));
        // A missing destination is reported with the Exclamation style, unlike the plain boxes.
        QCOMPARE(dialogs->boxes.back().style, BoxStyle::Exclamation);
    }
};

QTEST_MAIN(Form1Test)
#include "Form1Test.moc"
