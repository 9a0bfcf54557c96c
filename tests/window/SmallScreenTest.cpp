// A screen smaller than the fixed-size window (1366 x 768 at twice the scale): the window and
// the splash keep their title bar and top edge on the screen, and boxes still fit.

#include "tests/support/WindowFixture.h"
#include "ui/QtDialogs.h"
#include "ui/Splash.h"

#include <QImage>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

using namespace tandrel;
using tandrel::test::WindowFixture;

class SmallScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowFixture> f;

    static QRect freeArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

private Q_SLOTS:
    void init() {
        f = std::make_unique<WindowFixture>();
        if (freeArea().height() > 480)
            QSKIP("the screen is large enough for the window");
    }
    void cleanup() { f.reset(); }

    void theWindowsTitleBarStaysOnTheScreen() {
        ui::Form1& form = f->start();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_VERIFY(form.frameGeometry().size() != form.size()); // placed by its frame
        QCOMPARE(form.frameGeometry().topLeft(), freeArea().topLeft());
        QVERIFY(form.geometry().top() > freeArea().top()); // the title bar above it, on screen
    }

    void theSplashStartsAtTheTopLeftToo() {
        QImage picture(800, 500, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(
            QString::fromStdString((f->tree.folder("program/Splash") / "big.png").string())));
        ui::Splash splash(*f->settings, f->tree / "program");
        QPoint shownAt(-1, -1);
        double now = 0;
        splash.clock = [&now] { return now; };
        splash.processEvents = [&] {
            now += 1;
            shownAt = splash.frameGeometry().topLeft();
        };
        splash.SplashShow();
        QCOMPARE(shownAt, freeArea().topLeft());
    }

    void aBoxWithAWholeHelpTextFitsToo() {
        std::string text;
        for (int i = 0; i < 60; ++i)
            text += "line " + std::to_string(i) + "\r\n";
        const auto box =
            ui::QtDialogs::makeBox({text, "Application Error", BoxStyle::Exclamation, {}}, nullptr);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QVERIFY(freeArea().contains(box->frameGeometry()));
    }
};

QTEST_MAIN(SmallScreenTest)
#include "SmallScreenTest.moc"
