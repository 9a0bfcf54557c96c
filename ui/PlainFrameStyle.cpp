/*
 * For group-box frames, draws the proxied style's frame into a transparent image of the same size,
 * clears every pixel fainter than kFaintestLine, and paints what is left in place. All other
 * primitives, and empty frames, pass straight through.
 */
#include "ui/PlainFrameStyle.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleOption>

namespace tandrel::ui {

namespace {

// Lines are drawn well opaque; a tint over the whole panel is nearly transparent.
constexpr int kFaintestLine = 24;

// The image is premultiplied, so a zero pixel is fully transparent and leaves no colour behind.
void dropTint(QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) < kFaintestLine)
                row[x] = 0;
    }
}

} // namespace

PlainFrameStyle::PlainFrameStyle() : QProxyStyle(QApplication::style()->name()) {}

void PlainFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const {
    if (element != PE_FrameGroupBox || option->rect.isEmpty()) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Scaling by the device pixel ratio keeps the lines sharp on high-density screens.
    const qreal ratio = painter->device()->devicePixelRatioF();
    QImage frame(option->rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    {
        QStyleOption moved(*option);
        moved.rect.moveTo(0, 0);
        QPainter onFrame(&frame);
        QProxyStyle::drawPrimitive(element, &moved, &onFrame, widget);
    }
    dropTint(frame);
    painter->drawImage(option->rect.topLeft(), frame);
}

} // namespace tandrel::ui
