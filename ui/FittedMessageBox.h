#pragma once
// A message box that stays on its screen: its text scrolls in a BoxText instead of growing
// taller than the screen, and the box is never wider than the screen's free area.

#include <QMessageBox>

namespace tandrel::ui {

class FittedMessageBox : public QMessageBox {
    Q_OBJECT
public:
    explicit FittedMessageBox(QWidget* owner) : QMessageBox(owner) {}

    // Room a window frame takes beside the box at the least, when the frame is not known yet.
    static constexpr int kFrameSides = 10;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Narrows the box to the screen's free area; true when it did.
    bool fitWidth();
};

} // namespace tandrel::ui
