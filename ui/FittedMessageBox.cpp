#include "ui/FittedMessageBox.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>

namespace tandrel::ui {

bool FittedMessageBox::event(QEvent* event) {
    const bool result = QMessageBox::event(event);
    // The box sizes itself again on every layout request, as wide as the whole screen at most.
    if (event->type() == QEvent::LayoutRequest && isVisible())
        fitWidth();
    return result;
}

void FittedMessageBox::showEvent(QShowEvent* event) {
    QMessageBox::showEvent(event); // sizes the box, then places it over its owner
    if (fitWidth())
        adjustPosition(parentWidget());
}

void FittedMessageBox::resizeEvent(QResizeEvent* event) {
    QMessageBox::resizeEvent(event);
    if (isVisible())
        keepOnScreen();
}

void FittedMessageBox::keepOnScreen() {
    const QScreen* shown = screen();
    if (!shown)
        return;
    const QRect free = shown->availableGeometry();
    // The frame is known once the box is shown; its size, as the box has just grown, is not yet.
    const QMargins frame(geometry().left() - frameGeometry().left(),
                         geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(),
                         frameGeometry().bottom() - geometry().bottom());
    const QRect outer = geometry().marginsAdded(frame);
    QPoint at = outer.topLeft();
    at.setY(std::max(std::min(at.y(), free.bottom() + 1 - outer.height()), free.top()));
    at.setX(std::max(std::min(at.x(), free.right() + 1 - outer.width()), free.left()));
    if (at != outer.topLeft())
        move(at); // a window moves by its frame
}

bool FittedMessageBox::fitWidth() {
    const QScreen* shown = screen();
    if (!shown || !layout())
        return false;
    const int frame = std::max(frameGeometry().width() - width(), kFrameSides);
    const int widest = shown->availableGeometry().width() - frame;
    if (width() <= widest)
        return false;
    const int high =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(widest) : height();
    setFixedSize(widest, high);
    QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest); // no sizing loop
    return true;
}

} // namespace tandrel::ui
