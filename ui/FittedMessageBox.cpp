#include "ui/FittedMessageBox.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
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
