#pragma once
// Small routines the windows share for talking to the desktop and the screen.

#include <QSize>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <functional>

class QWidget;

namespace tandrel::shell {

inline constexpr int kDesktopFolder = 0;

// The path of a special folder (kDesktopFolder), or empty text when the platform has none.
QString GetSpecialFolderPath(int folder);

// The user's desktop folder with a final separator; the home folder when the platform names no
// desktop folder or the one it names does not exist.
std::filesystem::path GetDesktopFolder();

// Where a window's left (or top) edge goes to centre it, in twips: a half with a fraction stays.
double centeredEdge(double screenTwips, double windowTwips);

// Centres the window by its outer size, frame included, on the screen that holds it; positions
// and sizes are worked out in twips. A window that does not fit the screen's free area goes to
// that area's top-left corner instead, so that its title bar stays on the screen. A window not
// shown yet is centred again once its frame is known.
void CenterOnScreen(QWidget* window);

// One start in a hundred opens the maker's home page, without waiting for the browser.
struct HomePageVisit {
    std::function<double()> draw;               // a number from 0 up to, not including, 1
    std::function<void(const QUrl& page)> open; // hands the address to the desktop's browser
    static HomePageVisit real();                // seeded from the seconds since midnight
};
// Returns whether the page was opened.
bool OpenHomePageAtRandom(const HomePageVisit& visit);
// Whether start-up may visit the home page at all; distributions build the program without.
enum class HomePageVisits { Off, On };
HomePageVisits builtHomePageVisits(); // as the build chose (TANDREL_HOME_PAGE_VISITS)

// The Help box's text.
QString helpText();

} // namespace tandrel::shell

namespace tandrel::shell {

class SkinFramework;

// With "x/o.cjs" beside the program: button-face backgrounds for the window, its frames, option
// buttons, check boxes and labels, then the skin engine restyles the window. Without it, nothing.
void ApplySkin(QWidget* window, const std::filesystem::path& programFolder, SkinFramework& skin);

} // namespace tandrel::shell
