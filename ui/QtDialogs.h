#pragma once
// The real boxes and dialogs of the program.

#include "ui/Dialogs.h"

namespace tandrel::ui {

class QtDialogs : public Dialogs {
public:
    void showMessage(const Message& message) override;
    std::filesystem::path pickFolder(QWidget* owner, const QString& prompt) override;
    std::vector<std::filesystem::path> pickFiles(QWidget* owner, const QString& title,
                                                 const QString& filter) override;
};

} // namespace tandrel::ui
