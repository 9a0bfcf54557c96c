/*
 * Covers what happens around Form1's start: default and stored settings, the desktop folder, help,
 * centring, the random home-page visit, skins and list files. WindowFixture is made in init and
 * reset in cleanup, and restart() lets one test start the window a second time over the same
 * settings. EnvironmentVariable scopes HOME and XDG_CONFIG_HOME, so firstStartIn can fake an
 * account before start() picks the destination. stored() reads settings back, with "<absent>"
 * marking a missing key.
 */
#include "shell/ShellRoutines.h"
#include "shell/SkinFramework.h"
#include "tests/support/WindowFixture.h"
#include "ui/Form1.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include <random>

using namespace tandrel;
using tandrel::test::slash;
using tandrel::test::WindowFixture;

// Sets an environment variable for as long as it lives.
class EnvironmentVariable {
public:
    // Saves the old value and whether the variable was set at all before overwriting it, so the
    // destructor can tell an empty value from an unset one.
    EnvironmentVariable(const char* name, const fs::path& value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        qputenv(name, QByteArray::fromStdString(value.string()));
    }
    // Restores the saved value, or unsets the variable if it was unset before; copying is deleted
    // so the restore runs exactly once.
    ~EnvironmentVariable() { had_ ? qputenv(name_, old_) : qunsetenv(name_); }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

class ShellTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowFixture> f;

    // A first start in an account whose home is home, with the desktop folder the desktop's
    // settings name (none: the platform's default, "Desktop" in the home folder).
    QString firstStartIn(const fs::path& home, const QString& desktopSetting) {
        // Both variables last only until this function returns, which is after start() has read
        // them.
        const EnvironmentVariable homeVariable("HOME", home);
        const EnvironmentVariable config("XDG_CONFIG_HOME", f->tree.folder("xdg"));
        // user-dirs.dirs is written only when a setting is given; an empty one leaves the platform
        // default.
        if (!desktopSetting.isEmpty())
            test::writeFile(f->tree / "xdg" / "user-dirs.dirs",
                            "XDG_DESKTOP_DIR=\"" + desktopSetting.toStdString() + "\"\n");
        return f->start().Text2->text();
    }

    QString stored(const QString& key) {
        // The "<absent>" default tells a missing key apart from a stored empty string.
        return f->settings->read(key, QStringLiteral("<absent>"));
    }

private Q_SLOTS:
    void init() { f = std::make_unique<WindowFixture>(); }
    void cleanup() { f.reset(); }

    void firstStartUsesTheDefaultsAndWritesThemBack() {
#ifdef _WIN32
        // Settings go to the registry under the fixture's name on Windows and to a file inside the
        // temp tree elsewhere, so tests never touch the user's real settings.
        QVERIFY(f->settings->location().endsWith(f->registryName()));
#else
        QVERIFY(
            f->settings->location().startsWith(QString::fromStdString(f->tree.root().string())));
#endif
        ui::Form1& form = f->start();
        const QString desktop = QString::fromStdString(shell::GetDesktopFolder().string());
        // The desktop path must end with the native separator and hold no '/' unless '/' is that
        // separator.
        QVERIFY(desktop.endsWith(QDir::separator()));
        QVERIFY(!desktop.contains(QLatin1Char('/')) || QDir::separator() == QLatin1Char('/'));
        QCOMPARE(form.Text2->text(), desktop);
        QVERIFY(form.Option1->isChecked());
        QVERIFY(!form.Option2->isChecked());
        QCOMPARE(stored(shell::Settings::kOutputFolder), desktop);
        // Options are written back as "True" or "False" text.
        QCOMPARE(stored(shell::Settings::kOption1), QStringLiteral("True"));
        QCOMPARE(stored(shell::Settings::kOption2), QStringLiteral("False"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Tandrel"));
    }

    // Many accounts have no desktop folder: the home folder stands in for it.
    void firstStartTakesAnExistingFolder() {
#ifdef _WIN32
        QSKIP("the desktop folder comes from the shell; the variables are the XDG ones");
#endif
        const fs::path home = f->tree.folder("home");
        // The home folder has no desktop folder in it, so the home folder itself is used, in
        // slash() form, and stored.
        QCOMPARE(firstStartIn(home, {}), QString::fromStdString(slash(home).string()));
        QCOMPARE(stored(shell::Settings::kOutputFolder),
                 QString::fromStdString(slash(home).string()));

        f->restart();
        f->settings->write(shell::Settings::kOutputFolder, QStringLiteral("/kept/"));
        // A value already stored wins over the computed default.
        QCOMPARE(firstStartIn(home, {}), QStringLiteral("/kept/")); // a stored one stays
    }

    void firstStartTakesTheDesktopTheDesktopNames() {
#ifdef _WIN32
        QSKIP("the desktop folder comes from the shell; the variables are the XDG ones");
#endif
        const fs::path home = f->tree.folder("home");
        const fs::path desk = f->tree.folder("home/Schreibtisch");
        // "$HOME" in the desktop setting is read against the faked HOME, giving home/Schreibtisch.
        QCOMPARE(firstStartIn(home, QStringLiteral("$HOME/Schreibtisch")),
                 QString::fromStdString(slash(desk).string()));
        QCOMPARE(stored(shell::Settings::kOutputFolder),
                 QString::fromStdString(slash(desk).string()));
    }

    void aMissingDefaultIsShownButNeverStored() {
#ifdef _WIN32
        QSKIP("the desktop folder comes from the shell; the variables are the XDG ones");
#endif
        const fs::path gone = f->tree / "gone";
        // The home folder does not exist: the path is still shown but nothing is stored until the
        // user edits the box.
        QCOMPARE(firstStartIn(gone, {}), QString::fromStdString(slash(gone).string()));
        QCOMPARE(stored(shell::Settings::kOutputFolder), QStringLiteral("<absent>"));
        f->form->Text2->setText(QStringLiteral("/typed/")); // the user's own choice is stored
        QCOMPARE(stored(shell::Settings::kOutputFolder), QStringLiteral("/typed/"));
    }

    void storedValuesAreReadAndRewritten_data() {
        QTest::addColumn<QString>("option1");
        QTest::addColumn<QString>("option2");
        QTest::addColumn<bool>("selected1");
        QTest::addColumn<bool>("selected2");
        QTest::addColumn<QString>("after1");
        QTest::newRow("numeric one") << "1"
                                     << "0" << true << false << "True";
        QTest::newRow("files-only") << "False"
                                    << "True" << false << true << "False";
        QTest::newRow("unconvertible") << "maybe"
                                       << "??" << true << false << "True";
        QTest::newRow("both clear") << "False"
                                    << "0" << false << false << "False";
    }
    void storedValuesAreReadAndRewritten() {
        QFETCH(QString, option1);
        QFETCH(QString, option2);
        f->settings->write(shell::Settings::kOption1, option1);
        f->settings->write(shell::Settings::kOption2, option2);
        // A stored destination that no longer exists is kept as it is, with no box shown.
        f->settings->write(shell::Settings::kOutputFolder, QStringLiteral("/no/longer/there"));
        ui::Form1& form = f->start();
        QTEST(form.Option1->isChecked(), "selected1");
        QTEST(form.Option2->isChecked(), "selected2");
        QTEST(stored(shell::Settings::kOption1), "after1");
        QCOMPARE(form.Text2->text(), QStringLiteral("/no/longer/there"));
        QVERIFY(f->dialogs.boxes.empty());
    }

    void destinationAndModeSurviveARestart() {
        ui::Form1& form = f->start();
        form.Text2->clear();
        form.show();
        // Typing stores the text; the stored value must equal everything typed.
        QTest::keyClicks(form.Text2, QStringLiteral("/tmp/ab"));
        QCOMPARE(stored(shell::Settings::kOutputFolder), QStringLiteral("/tmp/ab"));
        QTest::mouseClick(form.Option2, Qt::LeftButton);
        QCOMPARE(stored(shell::Settings::kOption2), QStringLiteral("True"));
        // restart() keeps the settings, so the second window reads the same destination and mode.
        f->restart();
        ui::Form1& again = f->start();
        QCOMPARE(again.Text2->text(), QStringLiteral("/tmp/ab"));
        QVERIFY(again.Option2->isChecked());
    }

    void browseButtonNormalisesThePickedFolder() {
        ui::Form1& form = f->start();
        const QString before = form.Text2->text();
        // An empty path cancels and leaves the text unchanged; "/" stays "/"; Data comes back in
        // slash() form and is stored.
        f->dialogs.folderAnswers = {fs::path(), fs::path("/"), f->tree.folder("Data")};
        form.PushButton1_Click();
        QCOMPARE(form.Text2->text(), before);
        QCOMPARE(form.mousePointer(), Pointer::Default);
        form.PushButton1_Click();
        QCOMPARE(form.Text2->text(), QStringLiteral("/"));
        form.PushButton1_Click();
        const QString data = QString::fromStdString(slash(f->tree / "Data").string());
        QCOMPARE(form.Text2->text(), data);
        QCOMPARE(stored(shell::Settings::kOutputFolder), data);
        QCOMPARE(f->dialogs.prompts.back(), QStringLiteral("Please select folder:"));
        QCOMPARE(form.mousePointer(), Pointer::Default);
    }

    void helpShowsTheContactPage() {
        ui::Form1& form = f->start();
        form.PushButton4_Click();
        QCOMPARE(f->dialogs.boxes.size(), size_t(1));
        QCOMPARE(f->dialogs.boxes[0].text, std::string("Questions? Please contact Team Pelmora at "
                                                       "https://www.pelmora.example/contact"));
        QCOMPARE(f->dialogs.boxes[0].title, std::string("Tandrel"));
        QVERIFY(f->dialogs.boxes[0].style == BoxStyle::Plain);
    }

    void centringAndHomePageArithmetic() {
        // Both expectations equal (first − second) / 2: (19200 − 4800) / 2 = 7200 and (9600 −
        // 10001) / 2 = −200.5, negative when the second value is larger.
        QCOMPARE(shell::centeredEdge(19200, 4800), 7200.0);
        QCOMPARE(shell::centeredEdge(9600, 10001), -200.5);
        // A fixed seed makes the count repeatable; the random source and the opener are injected
        // through HomePageVisit.
        std::mt19937 generator(12345);
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        int opened = 0;
        shell::HomePageVisit visit{[&] { return uniform(generator); },
                                   [&](const QUrl& page) {
                                       QCOMPARE(page.toString(),
                                                QStringLiteral("https://www.pelmora.example/"));
                                       ++opened;
                                   }};
        int reported = 0;
        for (int i = 0; i < 20000; ++i)
            reported += shell::OpenHomePageAtRandom(visit) ? 1 : 0;
        // Each true return must match exactly one call to the injected opener.
        QCOMPARE(reported, opened);
        // Out of 20000 draws the number opened must fall strictly between 140 and 260.
        QVERIFY2(opened > 140 && opened < 260, qPrintable(QString::number(opened)));
        // The injected opener is what gets called, so the fixture's own visit counter stays at 0.
        QCOMPARE(f->homePageVisits, 0);
    }

    // Start-up centres the window before it is shown, when its frame is not known yet.
    void windowIsCentredByItsOuterSize() {
        ui::Form1& form = f->start();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Until the frame is known, frameGeometry equals the client size, so the check waits for
        // them to differ before measuring.
        QTRY_VERIFY(form.frameGeometry().size() != form.size()); // the frame is known now
        const QRect screen = form.screen()->geometry();
        const QRect outer = form.frameGeometry();
        // The gap above the outer frame and the gap below it may differ by at most 1 px, and the
        // same holds left and right.
        QVERIFY2(std::abs(outer.top() - (screen.bottom() - outer.bottom())) <= 1,
                 qPrintable(QStringLiteral("%1 above, %2 below")
                                .arg(outer.top())
                                .arg(screen.bottom() - outer.bottom())));
        QVERIFY(std::abs(outer.left() - (screen.right() - outer.right())) <= 1);
    }

    // The window paints itself white; a skin's window starts from the system's button face.
    void skinStartsFromTheSystemButtonFace() {
        // The skin file holds only a comment, so its mere presence switches the window and its
        // frames and options to the Button palette colour.
        f->tree.file("program/x/o.cjs", "/* no rules of its own */\n");
        ui::Form1& form = f->start();
        const QColor face = QApplication::palette().color(QPalette::Button);
        QVERIFY(face != QColor(Qt::white));
        for (QWidget* w : std::initializer_list<QWidget*>{&form, form.Frame1, form.Frame2,
                                                          form.Option1, form.Option2})
            QVERIFY2(w->palette().color(QPalette::Window) == face, qPrintable(w->objectName()));
    }

    void skinAppliesOnlyWhenItsFileIsThere() {
        ui::Form1& form = f->start();
        QVERIFY(form.styleSheet().isEmpty());
        // The file has an unmarked part and sections marked @frames, @buttons and @dialogs; after
        // a restart the window's sheet holds all four rules.
        f->tree.file("program/x/o.cjs", "QWidget { color: black; }\n"
                                        "/* @frames */\nQGroupBox { color: navy; }\n"
                                        "/* @buttons */\nQPushButton { color: teal; }\n"
                                        "/* @dialogs */\nQMessageBox { color: gray; }\n");
        f->restart();
        ui::Form1& skinned = f->start();
        const QString sheet = skinned.styleSheet();
        for (const char* rule : {"QWidget { color: black; }", "QGroupBox { color: navy; }",
                                 "QPushButton { color: teal; }", "QMessageBox { color: gray; }"})
            QVERIFY2(sheet.contains(QLatin1String(rule)), rule);

        shell::SkinFramework skin;
        // Loaded on its own with {}, the skin leaves the buttons section out until
        // setButtons(true), and the frames section stays out; a missing file makes LoadSkin return
        // false.
        QVERIFY(skin.LoadSkin(QString::fromStdString((f->tree / "program/x/o.cjs").string()), {}));
        QVERIFY(!skin.styleSheet().contains(QLatin1String("teal")));
        skin.setButtons(true);
        QVERIFY(skin.styleSheet().contains(QLatin1String("teal")));
        QVERIFY(!skin.styleSheet().contains(QLatin1String("navy")));
        QVERIFY(!skin.LoadSkin(QStringLiteral("/no/such/skin"), {}));
    }

    void listFilesAreLoadedInDialogOrder() {
        ui::Form1& form = f->start();
        // One file uses CRLF and the other LF; both must split into the same kind of lines.
        const fs::path one = f->tree.file("one.txt", "/a\r\n/b\r\n");
        const fs::path two = f->tree.file("two.txt", "/c\n/d\n");
        const fs::path missing = f->tree / "typed-name.txt";
        // fileAnswers: a cancel, then three files in the dialog's order (two, the missing name,
        // one), then a folder.
        f->dialogs.fileAnswers = {{}, {two, missing, one}, {f->tree.folder("a-folder")}};
        form.PushButton10_Click(); // cancelled
        QCOMPARE(form.entryCount(), 0);
        QVERIFY(f->dialogs.boxes.empty());
        QCOMPARE(f->dialogs.prompts.back(),
                 QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
        form.PushButton10_Click();
        std::vector<std::string> got;
        for (int i = 1; i <= form.entryCount(); ++i)
            got.push_back(form.entryPath(i).string());
        // Files load in dialog order, not by name; the missing one leaves an empty entry in its
        // place.
        QCOMPARE(got, (std::vector<std::string>{"/c", "/d", "", "/a", "/b"}));
        QCOMPARE(f->dialogs.boxes.size(), size_t(1));
        QCOMPARE(f->dialogs.boxes[0].text,
                 missing.string() +
                     "\r\rwas not added because it has bad characters in the filename.");
        form.PushButton10_Click(); // a folder is no list file: the read fails and is reported
        QCOMPARE(f->dialogs.boxes.size(), size_t(2));
        // Reading a folder as a list file fails, and the report names the handler and its line.
        QVERIFY(f->dialogs.boxes[1].text.find(
                    "in Tandrel11/7/2013.Form1.PushButton10_Click at line 118") !=
                std::string::npos);
    }
};

QTEST_MAIN(ShellTest)
#include "ShellTest.moc"
