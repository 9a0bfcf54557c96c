#pragma once
// The one seam for every message box and file dialog of the window, so that tests can script
// the answers and never wait on a modal box. Boxes and dialogs open over the owner window, which
// the main window sets once when it is made.

#include "join/command/MessageBoxes.h"

#include <QString>

#include <filesystem>
#include <vector>

class QWidget;

namespace tandrel::shell {

class Dialogs : public MessageBoxes {
public:
    // The folder the user chose, or an empty path when the dialog was cancelled.
    virtual std::filesystem::path pickFolder(const QString& prompt) = 0;
    // The files the user chose, in the dialog's order; none when cancelled.
    virtual std::vector<std::filesystem::path> pickFiles(const QString& title,
                                                         const QString& filter) = 0;
    // The window every box and dialog opens over.
    void setOwner(QWidget* owner) { owner_ = owner; }
    QWidget* owner() const { return owner_; }

protected:
    QWidget* owner_ = nullptr;
};

} // namespace tandrel::shell
