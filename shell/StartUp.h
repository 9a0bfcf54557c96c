#pragma once
// What the program does before the main window is shown: skin, centring, caption, the home-page
// visit, the list's column, and the destination and copy mode restored from the settings. A step
// that fails is skipped; start-up goes on and the program is never left half started.

#include "shell/ShellRoutines.h"
#include "shell/SkinFramework.h"

#include <filesystem>
#include <functional>

namespace tandrel::shell {

class Settings;
class StartUpWindow;

class StartUp {
public:
    StartUp(StartUpWindow& window, Settings& settings, std::filesystem::path programFolder);

    HomePageVisit homePage = HomePageVisit::real();
    HomePageVisits homePageVisits = builtHomePageVisits();
    std::function<void()> showSplash; // returns when the splash has been shown and hidden

    void Form_Load();

private:
    void setIcon();
    void loadHandPointer();
    void restoreDestination();
    void restoreOptions();

    StartUpWindow& window_;
    Settings& settings_;
    std::filesystem::path programFolder_;
    SkinFramework skin_;
};

} // namespace tandrel::shell
