/*
 * Desktop and screen helpers for the windows. The desktop folder falls back to the home folder.
 * Centring works in twips by frame size, and a one-shot event filter centres again once the frame
 * appears. The rare home-page visit goes through replaceable draw and open functions, the optional
 * skin file restyles the window, and the Help text is built here.
 */
#include "shell/ShellRoutines.h"

#include "join/command/About.h"
#include "shell/PathText.h"
#include "shell/SkinFramework.h"
#include "shell/Twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTime>
#include <QWidget>

#include <random>

namespace tandrel::shell {

QString GetSpecialFolderPath(int folder) {
    // Only the desktop is known here; any other folder number gives empty text, which
    // GetDesktopFolder treats like a missing folder.
    if (folder != kDesktopFolder)
        return {};
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

std::filesystem::path GetDesktopFolder() {
    QString folder = GetSpecialFolderPath(kDesktopFolder);
    // Many systems name a desktop folder that was never made.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    folder = QDir::toNativeSeparators(folder);
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    return toPath(folder);
}

double centeredEdge(double screenTwips, double windowTwips) {
    return (screenTwips - windowTwips) / 2;
}

namespace {

// Until the window system has framed the window, its frame geometry has the inner size, so equal
// sizes are read as "frame not known yet".
bool frameKnown(const QWidget* window) {
    return window->frameGeometry().size() != window->size();
}

// A window's frame is known only once the window is shown; until then it is centred by its
// inner size. This centres it once more when the frame turns up, then goes away.
class CenterWhenFramed : public QObject {
public:
    explicit CenterWhenFramed(QWidget* window) : QObject(window) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWidget*>(watched);
        const bool change = event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                            event->type() == QEvent::Show;
        // The filter unhooks itself and schedules its own deletion before centring, so the move
        // CenterOnScreen makes does not re-enter it; returning false lets the window still see
        // every event.
        if (change && frameKnown(window)) {
            window->removeEventFilter(this);
            deleteLater();
            CenterOnScreen(window);
        }
        return false;
    }
};

} // namespace

void CenterOnScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    // The filter is a child of the window and goes with it even if no frame ever appears; the
    // window is still centred now by its inner size.
    if (!window->isVisible() && !frameKnown(window))
        new CenterWhenFramed(window);
    const QRect area = screen->geometry();
    const QSize outer = window->frameGeometry().size();
    const QRect free = screen->availableGeometry();
    if (outer.width() > free.width() || outer.height() > free.height()) {
        // Centred, its title bar would lie off the screen, and the window could not be moved.
        window->move(free.topLeft());
        return;
    }
    // Example: a 1920-pixel screen and an 800-pixel window give (28800 - 12000) / 2 = 8400 twips,
    // which twipsToPixels turns back into 560 pixels; a half twip from an odd difference is
    // dropped by the int cast.
    const double left = centeredEdge(pixelsToTwips(area.width()), pixelsToTwips(outer.width()));
    const double top = centeredEdge(pixelsToTwips(area.height()), pixelsToTwips(outer.height()));
    window->move(area.x() + twipsToPixels(static_cast<int>(left)),
                 area.y() + twipsToPixels(static_cast<int>(top)));
}

HomePageVisit HomePageVisit::real() {
    HomePageVisit visit;
    visit.draw = [] {
        std::mt19937 generator(
            static_cast<unsigned>(QTime::currentTime().msecsSinceStartOfDay() / 1000));
        return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
    };
    visit.open = [](const QUrl& page) { QDesktopServices::openUrl(page); };
    return visit;
}

bool OpenHomePageAtRandom(const HomePageVisit& visit) {
    // draw() lies in [0, 1), so n runs from 1 to 100 and just one of those values opens the page.
    const int n = static_cast<int>(visit.draw() * 100) + 1;
    if (n != 7)
        return false;
    visit.open(QUrl(QString::fromLatin1(about::kHomePage)));
    return true;
}

HomePageVisits builtHomePageVisits() {
    return TANDREL_HOME_PAGE_VISITS ? HomePageVisits::On : HomePageVisits::Off;
}

void ApplySkin(QWidget* window, const std::filesystem::path& programFolder, SkinFramework& skin) {
    const std::filesystem::path file = programFolder / "x" / "o.cjs";
    std::error_code ec;
    // A missing skin file, or an error while checking for it, leaves the window untouched.
    if (!std::filesystem::is_regular_file(file, ec))
        return;
    // The system's colour: the window has painted its own palette white already.
    const QColor face = QApplication::palette().color(QPalette::Button);
    auto paint = [&face](QWidget* widget) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, face);
        palette.setColor(QPalette::Button, face);
        widget->setPalette(palette);
    };
    paint(window);
    for (QWidget* child : window->findChildren<QWidget*>())
        if (qobject_cast<QRadioButton*>(child) || qobject_cast<QCheckBox*>(child) ||
            qobject_cast<QGroupBox*>(child) || qobject_cast<QLabel*>(child))
            paint(child);
    // The section argument is ignored by the engine; the three parts are switched on before
    // ApplyWindow, which builds the sheet from them at that moment.
    skin.LoadSkin(toText(file), QString());
    skin.setOptions(skin.options() | SkinFramework::kSkinDialogs);
    skin.setFramesAndOptions(true);
    skin.setButtons(true);
    skin.ApplyWindow(window);
}

QString helpText() {
    return QStringLiteral("Questions? Please contact Team Pelmora at ") +
           QString::fromLatin1(about::kContactPage);
}

} // namespace tandrel::shell
