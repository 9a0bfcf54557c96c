#include "shell/StartUp.h"

#include "join/ErrorTrap.h"
#include "join/FileChecks.h"
#include "shell/Settings.h"
#include "ui/CursorFile.h"
#include "ui/Form1.h"
#include "ui/PathText.h"
#include "ui/SourceListView.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QRadioButton>

namespace tandrel::shell {

namespace {

// Sets an option button as start-up restores it. Selecting runs its click handling even when it
// is selected already; clearing leaves the other button as it is, so both may end up clear.
void restore(QRadioButton* button, bool selected, const std::function<void()>& click) {
    if (selected) {
        const bool already = button->isChecked();
        button->setChecked(true); // runs the click handling through its signal
        if (already)
            click();
    } else if (button->isChecked()) {
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    }
}

} // namespace

StartUp::StartUp(ui::Form1& form, Settings& settings, std::filesystem::path programFolder)
    : form_(form), settings_(settings), programFolder_(std::move(programFolder)) {}

void StartUp::Form_Load() {
    ErrorTrap skip = ErrorTrap::silent();
    skip.step(1, [&] { ApplySkin(&form_, programFolder_, skin_); });
    skip.step(2, [&] { CenterOnScreen(&form_); });
    skip.step(3, [&] { form_.setWindowTitle(QStringLiteral("Tandrel")); });
    skip.step(4, [&] { setIcon(); });
    skip.step(5, [&] { loadHandPointer(); });
    skip.step(6, [&] { OpenHomePageAtRandom(homePage); });
    skip.step(7, [&] {
        if (showSplash)
            showSplash();
    });
    skip.step(8, [&] {
        form_.sourceList().setHeader(QStringLiteral("Source Folder(s)"));
        form_.ListView1->header()->resizeSection(0, ui::twipsToPixels(7000));
    });
    skip.step(9, [&] { restoreDestination(); });
    skip.step(10, [&] { restoreOptions(); });
}

void StartUp::setIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const auto file = programFolder_ / "icons" / ("tandrel-" + std::to_string(size) + ".png");
        if (FileExists(file))
            icon.addFile(ui::toText(file), QSize(size, size));
    }
    if (icon.isNull())
        return;
    form_.setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
}

void StartUp::loadHandPointer() {
    const auto file = programFolder_ / "HAND-M.CUR";
    if (!FileExists(file))
        return;
    if (const auto cursor = ui::loadCursorFile(file))
        form_.setHandCursor(*cursor);
}

void StartUp::restoreDestination() {
    const QString desktop = ui::toText(GetDesktopFolder()); // worked out on every start
    form_.Text2->setText(settings_.read(Settings::kOutputFolder, desktop));
}

void StartUp::restoreOptions() {
    restore(form_.Option1, settings_.readTruth(Settings::kOption1, true),
            [this] { form_.Option1_Click(); });
    restore(form_.Option2, settings_.readTruth(Settings::kOption2, false),
            [this] { form_.Option2_Click(); });
}

} // namespace tandrel::shell
