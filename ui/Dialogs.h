#pragma once
// The one seam for every message box and file dialog of the window, so that tests can script
// the answers and never wait on a modal box.

#include "join/MessageBoxes.h"

#include <QString>

#include <filesystem>
#include <vector>

class QWidget;

namespace tandrel::ui {

class Dialogs : public MessageBoxes {
public:
    // The folder the user chose, or an empty path when the dialog was cancelled.
    virtual std::filesystem::path pickFolder(QWidget* owner, const QString& prompt) = 0;
    // The files the user chose, in the dialog's order; none when cancelled.
    virtual std::vector<std::filesystem::path> pickFiles(QWidget* owner, const QString& title,
                                                         const QString& filter) = 0;
    // The box's parent window.
    void setOwner(QWidget* owner) { owner_ = owner; }

protected:
    QWidget* owner_ = nullptr;
};

} // namespace tandrel::ui
