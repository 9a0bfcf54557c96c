#include "ui/PointerHover.h"

#include "ui/Form1.h"
#include "ui/SourceListView.h"

#include <QEvent>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPushButton>

namespace tandrel::ui {

namespace {

const char kButtonProperty[] = "tandrelHandPointer";

} // namespace

PointerHover::PointerHover(Form1& form) : QObject(&form), form_(form) {
    for (QWidget* surface : {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.Frame1),
                             static_cast<QWidget*>(form.Frame2),
                             static_cast<QWidget*>(form.ListView1), form.ListView1->viewport()})
        watch(surface, false);
    for (QPushButton* button :
         {form.PushButton1, form.PushButton2, form.PushButton3, form.PushButton4, form.PushButton5,
          form.PushButton6, form.PushButton7, form.PushButton10})
        watch(button, true);
}

void PointerHover::watch(QWidget* widget, bool button) {
    widget->setMouseTracking(true); // moves arrive without a mouse button held
    widget->setProperty(kButtonProperty, button);
    widget->installEventFilter(this);
}

bool PointerHover::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseMove)
        return false;
    if (watched->property(kButtonProperty).toBool()) {
        form_.PushButton_MouseMove();
        return false;
    }
    // A move that a child control passed up (the progress bar, the text box, an option button)
    // is not a move over the window's or a frame's own surface.
    auto* surface = static_cast<QWidget*>(watched);
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    const bool ownSurface = surface == form_.ListView1 || surface == form_.ListView1->viewport() ||
                            surface->childAt(at) == nullptr;
    if (ownSurface)
        form_.Form_MouseMove();
    return false;
}

} // namespace tandrel::ui
