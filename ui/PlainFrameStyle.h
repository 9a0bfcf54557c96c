#pragma once
// The frames' look without a skin: the style's own frame lines, but no tint over the panel. Some
// styles lay a faint shade over a frame's panel, so that a white frame is not white and the
// option buttons' white boxes show on it.

#include <QProxyStyle>

namespace tandrel::ui {

class PlainFrameStyle : public QProxyStyle {
    Q_OBJECT
public:
    PlainFrameStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

} // namespace tandrel::ui
