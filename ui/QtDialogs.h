#pragma once
// The real boxes and dialogs of the program.

#include "shell/Dialogs.h"

namespace tandrel::ui {

class QtDialogs : public shell::Dialogs {
public:
    void showMessage(const Message& message) override;
    std::filesystem::path pickFolder(const QString& prompt) override;
    std::vector<std::filesystem::path> pickFiles(const QString& title,
                                                 const QString& filter) override;
};

} // namespace tandrel::ui
