#pragma once
// A message box that stays on its screen: its text scrolls in a BoxText instead of growing
// taller than the screen, the box is never wider than the screen's free area, and a box that
// grows once shown (its details opened) moves up rather than past the screen's bottom.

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
    void resizeEvent(QResizeEvent* event) override;

private:
    // Narrows the box to the screen's free area; true when it did.
    bool fitWidth();
    // Moves the box, by its frame, into the screen's free area where it reaches past it.
    void keepOnScreen();
};

} // namespace tandrel::ui
