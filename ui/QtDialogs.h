#pragma once
// The real boxes and dialogs of the program.

#include "shell/Dialogs.h"

#include <memory>

class QMessageBox;

namespace tandrel::ui {

class QtDialogs : public shell::Dialogs {
public:
    void showMessage(const Message& message) override;
    // The box showMessage runs, before it is run; at least as wide as its title bar needs.
    static std::unique_ptr<QMessageBox> makeBox(const Message& message, QWidget* owner);
    // Room a title bar takes besides the title's text: the icon and the window buttons.
    static constexpr int kTitleBarRoom = 120;
    std::filesystem::path pickFolder(const QString& prompt) override;
    std::vector<std::filesystem::path> pickFiles(const QString& title,
                                                 const QString& filter) override;
};

} // namespace tandrel::ui
