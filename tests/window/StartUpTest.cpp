/*
 * Tests the program's start-up: the splash's layout, timing and skip rules, the check box that
 * writes the "show again" setting, and tolerance of a broken picture or cursor file. It also
 * checks the order in which start-up calls its window, when the home page is opened, how a cursor
 * file is read, and how the mouse pointer follows the mouse. The splash gets a fake clock that
 * moves only when events are processed, so its four seconds run in a counted number of rounds
 * without real waiting. Each test gets a fresh WindowFixture from init, and cleanup drops it.
 */
#include "shell/CursorFile.h"
#include "shell/StartUpWindow.h"
#include "tests/support/WindowFixture.h"
#include "ui/Form1.h"
#include "ui/Splash.h"

#include "shell/Twips.h"
#include "ui/SourceListView.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace tandrel;
using tandrel::test::WindowFixture;
using tandrel::ui::Splash;

namespace {

// The folder of real assets (splash picture, cursor, icon) that the tests copy into the fixture's
// tree.
const fs::path kAssets = TANDREL_ASSETS_DIR;

void moveOver(QWidget* widget) {
    // Sends a synthetic move at (2, 2) inside the widget straight to it, so it is handled at once
    // without moving the real cursor.
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

// A window that only records what start-up asks of it, in order.
class RecordingWindow : public QWidget, public shell::StartUpWindow {
public:
    // One entry per call, in the order start-up made them, compared as a whole by the tests.
    QStringList calls;

    QWidget& widget() override { return *this; }
    void setCaption(const QString& caption) override { calls << u"caption " + caption; }
    void setIcon(const QIcon& icon) override {
        // Only the number of sizes the icon has is kept, so one icon file reads "icon 1".
        calls << u"icon " + QString::number(icon.availableSizes().size());
    }
    void setHandPointer(const QCursor& c) override {
        calls << QStringLiteral("hand %1,%2").arg(c.hotSpot().x()).arg(c.hotSpot().y());
    }
    void makeListColumn(const QString& heading, int width) override {
        calls << u"column " + heading + u' ' + QString::number(width);
    }
    void setDestinationText(const QString& text, shell::TextSave save) override {
        // Store adds nothing; any other save mode appends " shown".
        calls << u"destination " + text +
                     (save == shell::TextSave::Store ? QString() : QStringLiteral(" shown"));
    }
    void setModeSelected(shell::CopyMode mode, bool selected) override {
        // The mode is written as its number and selected as 0 or 1, so Option1 unset reads "mode 0
        // 0".
        calls << QStringLiteral("mode %1 %2").arg(int(mode)).arg(selected);
    }
};

} // namespace

class StartUpTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowFixture> f;

    // A splash whose clock moves half a second for every round of events.
    std::unique_ptr<Splash> splash(int* rounds) {
        auto s = std::make_unique<Splash>(*f->settings, f->tree / "program");
        // Shared so that the clock and processEvents lambdas, which the splash keeps, read and
        // move one time value that outlives this function.
        auto now = std::make_shared<double>(0);
        s->clock = [now] { return *now; };
        s->processEvents = [now, rounds] {
            *now += 0.5;
            ++*rounds;
        };
        return s;
    }

private Q_SLOTS:
    void init() { f = std::make_unique<WindowFixture>(); }
    void cleanup() { f.reset(); }

    void splashGeometryFollowsThePicture() {
        const auto l = ui::SplashLayout::forPicture(6000, 4000);
        QCOMPARE(l.width, 6000);
        QCOMPARE(l.height, 4300);
        QCOMPARE(l.checkTop, 3905);
        QCOMPARE(l.rightLine, 5990);
        QCOMPARE(l.bottomLine, 4290);

        f->tree.folder("program/Splash");
        fs::copy_file(kAssets / "Splash/tandrel-splash.png", f->tree / "program/Splash/p.png");
        int rounds = 0;
        auto s = splash(&rounds);
        s->SplashShow();
        // The splash stops once the fake clock reaches four seconds: 8 rounds × 0.5 = 4.
        QCOMPARE(rounds, 8); // four seconds at half a second a round
        QVERIFY(!s->isVisible());
        QCOMPARE(s->windowTitle(), QStringLiteral("Tandrel"));
        QCOMPARE(s->size(), QSize(480, 320));
        // The check box is placed at checkTop, converted from twips to pixels.
        QCOMPARE(s->Check1->geometry().top(), shell::twipsToPixels(s->layout().checkTop));
    }

    // Three runs must each skip the splash, so the shared round count stays at 0 until the fourth
    // run.
    void splashIsSkippedWhenOffOrWithoutAPicture() {
        int rounds = 0;
        splash(&rounds)->SplashShow(); // no Splash folder
        f->tree.folder("program/Splash/only-a-folder");
        f->tree.file("program/Splash/.hidden.png");
        // A hidden file does not count as a picture, and neither does a subfolder.
        f->tree.hide("program/Splash/.hidden.png");
        splash(&rounds)->SplashShow();
        fs::copy_file(kAssets / "Splash/tandrel-splash.png", f->tree / "program/Splash/p.png");
        // "1" turns the splash off even though a picture is now present.
        f->settings->write(shell::Settings::kShowAgain, QStringLiteral("1"));
        splash(&rounds)->SplashShow();
        QCOMPARE(rounds, 0);
        f->settings->write(shell::Settings::kShowAgain, QStringLiteral("not a number"));
        splash(&rounds)->SplashShow(); // reads as 0: shown
        QCOMPARE(rounds, 8);
    }

    void hideCheckBoxIsWrittenAtOnce() {
        int rounds = 0;
        auto s = splash(&rounds);
        // Both the picture and the check box must give screen readers a name and a description.
        for (QWidget* control :
             {static_cast<QWidget*>(s->Image1), static_cast<QWidget*>(s->Check1)}) {
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(control);
            QVERIFY(!read->text(QAccessible::Name).isEmpty());
            QVERIFY(!read->text(QAccessible::Description).isEmpty());
        }
        // Each click writes the setting at once, without closing the splash: the first writes "1",
        // the second "0".
        s->Check1->click();
        QCOMPARE(f->settings->read(shell::Settings::kShowAgain, {}), QStringLiteral("1"));
        s->Check1->click();
        QCOMPARE(f->settings->read(shell::Settings::kShowAgain, {}), QStringLiteral("0"));
    }

    void aBrokenPictureOrCursorIsSkippedAndStartUpGoesOn() {
        f->tree.file("program/Splash/broken.png", "not a picture");
        f->tree.file("program/HAND-M.CUR", "not a cursor");
        // Start-up is run again on the started form, this time with a splash wired in, against a
        // broken picture and a broken cursor.
        ui::Form1& form = f->start(); // the fixture's start-up has no splash: add one
        shell::StartUp again(form, *f->settings, f->tree / "program");
        int rounds = 0;
        auto s = splash(&rounds);
        again.showSplash = [&] { s->SplashShow(); };
        // A fixed draw keeps the run from depending on a random number.
        again.homePage.draw = [] { return 0.5; };
        f->settings->write(shell::Settings::kOutputFolder, QStringLiteral("/restored"));
        again.Form_Load();
        // The broken picture is skipped, so the splash never runs a single round.
        QCOMPARE(rounds, 0);
        QCOMPARE(form.Text2->text(), QStringLiteral("/restored")); // later steps still ran
        // Option1, with no mode setting written, is still checked.
        QVERIFY(form.Option1->isChecked());
    }

    // Start-up reaches the window only through its narrow interface, in start-up's order.
    void startUpAsksItsWindowInOrder() {
        // A real cursor and icon give the "hand 6,0" and "icon 1" entries below.
        fs::copy_file(kAssets / "HAND-M.CUR", f->tree.folder("program") / "HAND-M.CUR");
        fs::copy_file(kAssets / "icons/tandrel-32.png",
                      f->tree.folder("program/icons") / "tandrel-32.png");
        f->settings->write(shell::Settings::kOutputFolder, QStringLiteral("/restored/"));
        f->settings->write(shell::Settings::kOption1, QStringLiteral("False"));
        f->settings->write(shell::Settings::kOption2, QStringLiteral("True"));
        RecordingWindow window;
        shell::StartUp startUp(window, *f->settings, f->tree / "program");
        startUp.homePage.draw = [] { return 0.5; };
        startUp.Form_Load();
        // Option1 "False" and Option2 "True" give the two mode lines; the destination line has no
        // " shown", so the restored text is stored.
        QCOMPARE(window.calls, (QStringList{
                                   QStringLiteral("caption Tandrel"),
                                   QStringLiteral("icon 1"),
                                   QStringLiteral("hand 6,0"),
                                   QStringLiteral("column Source Folder(s) 7000"),
                                   QStringLiteral("destination /restored/"),
                                   QStringLiteral("mode 0 0"),
                                   QStringLiteral("mode 1 1"),
                               }));
    }

    // A build without home-page visits never opens the page, not even on the lucky draw.
    void aBuildWithoutVisitsNeverOpensTheHomePage() {
        RecordingWindow window;
        int opened = 0;
        // The same window and the same counter serve both runs: the count is still 0 after Off and
        // becomes 1 after On.
        for (auto visits : {shell::HomePageVisits::Off, shell::HomePageVisits::On}) {
            shell::StartUp startUp(window, *f->settings, f->tree / "program");
            startUp.homePage.draw = [] { return 0.065; }; // the one number in a hundred
            startUp.homePage.open = [&](const QUrl&) { ++opened; };
            startUp.homePageVisits = visits;
            startUp.Form_Load();
            QCOMPARE(opened, visits == shell::HomePageVisits::On ? 1 : 0);
        }
    }

    void handPointerComesFromTheCursorFile() {
        const auto cursor = shell::loadCursorFile(kAssets / "HAND-M.CUR");
        QVERIFY(cursor.has_value());
        // The hot spot and the 32 × 32 picture are read from the cursor file.
        QCOMPARE(cursor->hotSpot(), QPoint(6, 0));
        QCOMPARE(cursor->pixmap().size(), QSize(32, 32));
        QVERIFY(!shell::readCursorHeader(QByteArray("\0\0\1\0\1\0", 6)).has_value()); // an icon
        // A PNG is not taken for a cursor either.
        QVERIFY(!shell::loadCursorFile(kAssets / "Splash/tandrel-splash.png").has_value());
    }

    void pointerFollowsTheMouseButNeverReplacesTheHourglass() {
        ui::Form1& form = f->start();
        form.show();
        QCOMPARE(form.mousePointer(), Pointer::Default);
        moveOver(form.PushButton3);
        QCOMPARE(form.mousePointer(), Pointer::Hand);
        moveOver(form.PushButton3);
        QCOMPARE(form.mousePointer(), Pointer::Hand);
        moveOver(form.ProgressBar1); // no handler: stays
        QCOMPARE(form.mousePointer(), Pointer::Hand);
        // Moving over the list's viewport puts the default pointer back.
        moveOver(form.ListView1->viewport());
        QCOMPARE(form.mousePointer(), Pointer::Default);
        moveOver(form.PushButton2);
        moveOver(form.Frame1);
        QCOMPARE(form.mousePointer(), Pointer::Default);

        // During a long command every move keeps the hourglass; afterwards it is the default.
        f->tree.file("program/Samples/Folder1/a.txt");
        f->tree.file("program/Samples/Folder2/b.txt");
        form.Text2->setText(QString::fromStdString(f->tree.folder("dest").string()));
        form.PushButton6_Click();
        std::vector<Pointer> seen;
        // Runs while the long command shows its messages: each time it moves over a button and the
        // form and records the pointer, and three Hourglass entries show that none of these moves
        // replaced it.
        f->dialogs.onMessage = [&](const Message&) {
            moveOver(form.PushButton2);
            moveOver(&form);
            seen.push_back(form.mousePointer());
        };
        moveOver(form.PushButton2);
        form.PushButton2_Click();
        QCOMPARE(seen, (std::vector<Pointer>{Pointer::Hourglass, Pointer::Hourglass,
                                             Pointer::Hourglass}));
        // Once the command ends, the pointer is the default, though the last move before the
        // command was over PushButton2.
        QCOMPARE(form.mousePointer(), Pointer::Default);
    }

    void cancelledPickerNeverShowsTheHourglass() {
        ui::Form1& form = f->start();
        moveOver(form.PushButton3);
        // The pointer stays the hand from the move over PushButton3: the hourglass never appears.
        form.PushButton3_Click(); // the scripted picker cancels
        QCOMPARE(form.mousePointer(), Pointer::Hand);
    }
};

QTEST_MAIN(StartUpTest)
#include "StartUpTest.moc"
