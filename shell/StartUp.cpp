/*
 * Runs the main window's start-up as ten numbered steps under ErrorTrap::silent(), reaching the
 * window only through StartUpWindow and the store only through Settings. The skin, icon sizes and
 * hand pointer are read from files beside the program. The destination and the copy mode come back
 * from the stored keys.
 */
#include "shell/StartUp.h"

#include "join/command/ErrorTrap.h"
#include "join/command/FileChecks.h"
#include "shell/CursorFile.h"
#include "shell/PathText.h"
#include "shell/Settings.h"
#include "shell/StartUpWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>

namespace tandrel::shell {

StartUp::StartUp(StartUpWindow& window, Settings& settings, std::filesystem::path programFolder)
    : window_(window), settings_(settings), programFolder_(std::move(programFolder)) {}

void StartUp::Form_Load() {
    ErrorTrap skip = ErrorTrap::silent();
    skip.step(1, [&] { ApplySkin(&window_.widget(), programFolder_, skin_); });
    skip.step(2, [&] { CenterOnScreen(&window_.widget()); });
    skip.step(3, [&] { window_.setCaption(QStringLiteral("Tandrel")); });
    skip.step(4, [&] { setIcon(); });
    skip.step(5, [&] { loadHandPointer(); });
    skip.step(6, [&] {
        // homePage and homePageVisits are public so they can be set before Form_Load; with Off no
        // draw is made at all.
        if (homePageVisits == HomePageVisits::On)
            OpenHomePageAtRandom(homePage);
    });
    skip.step(7, [&] {
        if (showSplash)
            showSplash();
    });
    skip.step(8, [&] { window_.makeListColumn(QStringLiteral("Source Folder(s)"), 7000); });
    skip.step(9, [&] { restoreDestination(); });
    skip.step(10, [&] { restoreOptions(); });
}

void StartUp::setIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const auto file = programFolder_ / "icons" / ("tandrel-" + std::to_string(size) + ".png");
        // Only the sizes whose files exist are added; with none, the window and the application
        // keep the icons they had.
        if (FileExists(file))
            icon.addFile(toText(file), QSize(size, size));
    }
    if (icon.isNull())
        return;
    window_.setIcon(icon);
    QApplication::setWindowIcon(icon);
}

void StartUp::loadHandPointer() {
    const auto file = programFolder_ / "HAND-M.CUR";
    if (!FileExists(file))
        return;
    if (const auto cursor = loadCursorFile(file))
        window_.setHandPointer(*cursor);
}

void StartUp::restoreDestination() {
    const QString desktop = toText(GetDesktopFolder()); // worked out on every start
    // A default that names no folder is shown, but never stored as the user's choice.
    const TextSave save = settings_.contains(Settings::kOutputFolder) || QFileInfo(desktop).isDir()
                              ? TextSave::Store
                              : TextSave::ShowOnly;
    window_.setDestinationText(settings_.read(Settings::kOutputFolder, desktop), save);
}

void StartUp::restoreOptions() {
    // Absent or unreadable keys leave Folders selected and FilesOnly clear; both calls are made
    // because clearing one button leaves the other as it is.
    window_.setModeSelected(CopyMode::Folders, settings_.readTruth(Settings::kOption1, true));
    window_.setModeSelected(CopyMode::FilesOnly, settings_.readTruth(Settings::kOption2, false));
}

} // namespace tandrel::shell
