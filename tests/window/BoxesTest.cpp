// The real boxes of the window on a small screen and on common desktop screens: entries longer
// than the system's path limit fill them with very long lines, and every box must still fit the
// screen with its OK button; a short text shows whole, with the window's skin or without.

#include "shell/ShellRoutines.h"
#include "shell/Twips.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempTree.h"
#include "tests/support/WindowFixture.h"
#include "ui/BoxText.h"
#include "ui/QtDialogs.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <filesystem>

using namespace tandrel;
using tandrel::test::slash;

namespace {

// Deeper than the longest path the system takes: 4096 bytes on Linux, 32767 UTF-16 units
// through the long form on Windows.
fs::path tooLong(const fs::path& base, int n) {
#ifdef _WIN32
    // 180 components of 200 letters plus separators come to over 36000 units, past 32767.
    constexpr int kLevels = 180;
#else
    // 25 components of 201 bytes each come to 5025 bytes, past 4096.
    constexpr int kLevels = 25;
#endif
    fs::path path = base / ("entry-" + std::to_string(n));
    // Each component stays at 200 letters, under the usual 255 limit for one name, so only the
    // whole path is too long; the letters cycle a to z.
    for (int i = 0; i < kLevels; ++i)
        path /= std::string(200, static_cast<char>('a' + i % 26));
    return path;
}

} // namespace

// Each test slot gets a fresh fixture with its window already started, and loses it again in
// cleanup.
class BoxesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<tandrel::test::WindowFixture> fixture;
    // Points into the fixture's window and must be set again whenever the fixture is replaced.
    ui::Form1* form = nullptr;

    // Joins 15 entries that are too long, in the mode given; returns the boxes of the run.
    std::vector<Message> joinTooLong(bool foldersMode) {
        // The entries are never created on disk; the join meets them by their path alone.
        for (int n = 0; n < 15; ++n)
            form->sourceList().append(tooLong(fixture->tree.root(), n));
        form->Text2->setText(QString::fromStdString(slash(fixture->tree.folder("dest")).string()));
        (foldersMode ? form->Option1 : form->Option2)->setChecked(true);
        form->PushButton2_Click();
        // The scripted dialogs keep every box since the fixture was made, so a second call also
        // returns the first run's boxes.
        return fixture->dialogs.boxes;
    }

    // Shows the real box for message and checks that it and its OK button are on the screen.
    void checkFits(const Message& message) {
        const auto box = ui::QtDialogs::makeBox(message, nullptr);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        const QRect screen = box->screen()->availableGeometry();
        // kFrameRoom stands for the window frame around the box, which its height does not
        // include.
        QVERIFY2(box->height() + ui::BoxText::kFrameRoom <= screen.height(),
                 qPrintable(QString::number(box->height())));
        QVERIFY2(screen.contains(box->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(box->frameGeometry().x())
                                .arg(box->frameGeometry().y())
                                .arg(box->frameGeometry().width())
                                .arg(box->frameGeometry().height())));
        const QAbstractButton* ok = box->button(QMessageBox::Ok);
        QVERIFY(ok->isVisible());
        // The button's geometry is relative to its parent widget, so it is moved by that parent's
        // position into the box's coordinates.
        QVERIFY(box->rect().contains(ok->geometry().translated(ok->parentWidget()->pos())));
        // The box keeps its whole text; what does not fit scrolls.
        QCOMPARE(box->text().toStdString(), withNewlines(message.text));
        // Only a message with details has the button that expands them, and the expanded box must
        // still fit.
        if (!message.details.empty()) {
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::ActionRole)
                    b->click(); // "Show Details..."
            QVERIFY(box->height() + ui::BoxText::kFrameRoom <= screen.height());
        }
    }

    // Shows the Help box over the window `times` times; each time its whole text must be in
    // view, with no scroll bar taking room from it.
    void checkHelpShowsWhole(int times) {
        const Message help{shell::helpText().toStdString(), "Tandrel", BoxStyle::Plain, {}};
        // Every one of the repeated showings is checked, not only the first.
        for (int i = 0; i < times; ++i) {
            const auto box = ui::QtDialogs::makeBox(help, form);
            box->show();
            QVERIFY(QTest::qWaitForWindowExposed(box.get()));
            // Events posted while showing are handled before the sizes are read.
            QCoreApplication::processEvents();
            const auto* text = box->findChild<ui::BoxText*>();
            QVERIFY(text);
            const QString where = QStringLiteral("showing %1: text %2x%3, document %4 high")
                                      .arg(i + 1)
                                      .arg(text->viewport()->width())
                                      .arg(text->viewport()->height())
                                      .arg(text->document()->size().height());
            // A visible scroll bar would take width from the text and make it wrap into more
            // lines.
            QVERIFY2(!text->verticalScrollBar()->isVisible(), qPrintable(where));
            QVERIFY2(text->document()->size().height() <= text->viewport()->height(),
                     qPrintable(where));
        }
    }

private Q_SLOTS:
    void init() {
        fixture = std::make_unique<tandrel::test::WindowFixture>();
        form = &fixture->start();
    }
    void cleanup() { fixture.reset(); }

    void tooLongEntriesAreSaidSoInFoldersMode() {
        const auto boxes = joinTooLong(true);
        int reports = 0;
        for (const Message& box : boxes)
            if (box.title == "Application Error") {
                ++reports;
                // Each report starts with the error text, checked by searching for it at position
                // 0.
                QVERIFY2(box.text.rfind("File name too long: ", 0) == 0, box.text.c_str());
            }
        // One "Application Error" box per entry: 15.
        QCOMPARE(reports, 15);
    }

    void tooLongEntriesAreSaidSoInFilesOnlyMode() {
        const auto boxes = joinTooLong(false);
        QCOMPARE(boxes.size(), size_t(2)); // the summary, then "Done."
        const std::string summary = boxes.front().text;
        const std::string first = tooLong(fixture->tree.root(), 0).string();
        // The summary lines end in "\r\n".
        QVERIFY2(summary.find(first + ": File name too long\r\n") != std::string::npos,
                 summary.c_str());
        QVERIFY2(summary.find("and 5 more") != std::string::npos, summary.c_str());
        // 14 line breaks: one line for each of the 15 entries.
        QCOMPARE(std::count(boxes.front().details.begin(), boxes.front().details.end(), '\n'), 14);
    }

    void everyBoxOfSuchARunFitsTheScreen() {
        // A screen taller than 1024 pixels would let tall boxes fit without proving anything.
        QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().height() <= 1024);
        std::vector<Message> boxes = joinTooLong(true);
        // Cleared so the second run's returned boxes hold only its own.
        fixture->dialogs.boxes.clear();
        const std::vector<Message> filesOnly = joinTooLong(false);
        boxes.insert(boxes.end(), filesOnly.begin(), filesOnly.end());
        for (const Message& message : boxes) {
            checkFits(message);
            // A failed QVERIFY inside checkFits returns only from checkFits, so the failure is
            // checked here and named by the first 200 characters of its message.
            if (QTest::currentTestFailed())
                QFAIL(message.text.substr(0, 200).c_str());
        }
    }

    void aLongTextScrollsAndAShortOneDoesNot() {
        // 400 line breaks make a text far taller than any screen.
        const auto tall = ui::QtDialogs::makeBox(
            {std::string(400, '\r'), "Application Error", BoxStyle::Plain, {}}, nullptr);
        const auto low = ui::QtDialogs::makeBox({"Done.", "Tandrel", BoxStyle::Plain, {}}, nullptr);
        for (QMessageBox* box : {tall.get(), low.get()}) {
            box->show();
            QVERIFY(QTest::qWaitForWindowExposed(box));
        }
        auto* area = tall->findChild<ui::BoxText*>();
        QVERIFY(area && area->verticalScrollBar()->isVisible());
        QVERIFY(area->verticalScrollBar()->maximum() > 0);
        QVERIFY(!low->findChild<ui::BoxText*>()->verticalScrollBar()->isVisible());
        // The short box stays under 200 pixels high.
        QVERIFY(low->height() < 200);
    }

    void theHelpBoxShowsItsWholeText() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        checkHelpShowsWhole(20);
    }

    void theHelpBoxShowsItsWholeTextWithTheSkin() {
        // The fixture from init is dropped first, so its window is gone before the new fixture
        // points the settings at its own folder.
        fixture.reset();
        fixture = std::make_unique<tandrel::test::WindowFixture>();
        // The skin file goes into the program folder before start-up runs, so start-up finds it;
        // the next check proves a style sheet was applied.
        std::filesystem::copy_file(TANDREL_ASSETS_DIR "/x/o.cjs",
                                   fixture->tree.folder("program/x") / "o.cjs");
        form = &fixture->start();
        QVERIFY(!form->styleSheet().isEmpty());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        checkHelpShowsWhole(20);
    }

    void aTextGivenAPixelLessThanItAskedKeepsItsWidth() {
        const auto box = ui::QtDialogs::makeBox(
            {shell::helpText().toStdString(), "Tandrel", BoxStyle::Plain, {}}, nullptr);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        auto* text = box->findChild<ui::BoxText*>();
        // The line count taken at full height must not change once the height shrinks by 2 pixels.
        const int lines = text->document()->lineCount();
        text->setFixedHeight(text->height() - 2); // as a style's rounding may leave it
        QCoreApplication::processEvents();
        QVERIFY(!text->verticalScrollBar()->isVisible());
        QCOMPARE(text->document()->lineCount(), lines);
    }

    void showDetailsKeepsTheBoxOnTheScreen() {
        const std::vector<Message> boxes = joinTooLong(false);
        QVERIFY(!boxes.front().details.empty());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        const auto box = ui::QtDialogs::makeBox(boxes.front(), form);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::ActionRole)
                b->click(); // "Show Details..."
        const QRect screen = box->screen()->availableGeometry();
        // The details appear only after later events, so the check is retried until the detail
        // text exists and the box lies within the screen.
        QTRY_VERIFY2(box->findChild<QTextEdit*>(QString(), Qt::FindChildrenRecursively) &&
                         screen.contains(box->frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                    .arg(box->frameGeometry().x())
                                    .arg(box->frameGeometry().y())
                                    .arg(box->frameGeometry().width())
                                    .arg(box->frameGeometry().height())
                                    .arg(screen.width())
                                    .arg(screen.height())));
    }
};

// Builds the application and runs every private slot, each between init and cleanup.
QTEST_MAIN(BoxesTest)
#include "BoxesTest.moc"
