#pragma once
// The hover behaviour of the main window's pointer: the hand over the command buttons, the
// default pointer over the window's surface, its frames and the list, and never in place of
// the hourglass while a long command is at work.

#include <QObject>

namespace tandrel::ui {

class Form1;

class PointerHover : public QObject {
public:
    explicit PointerHover(Form1& form);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QWidget* widget, bool button);

    Form1& form_;
};

} // namespace tandrel::ui
