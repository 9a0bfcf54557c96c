#pragma once
// The window's positions and sizes are kept in twips; Qt works in device-independent pixels.
// This is the one place where the two meet: 15 twips to a pixel.

#include <QRect>
#include <QSize>

namespace tandrel::shell {

inline constexpr int kTwipsPerPixel = 15;

constexpr int twipsToPixels(int twips) {
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

constexpr int pixelsToTwips(int pixels) {
    return pixels * kTwipsPerPixel;
}

// Edges are rounded, not sizes, so that controls that touch in twips touch in pixels.
inline QRect twipsRect(int left, int top, int width, int height) {
    const int x = twipsToPixels(left);
    const int y = twipsToPixels(top);
    return QRect(x, y, twipsToPixels(left + width) - x, twipsToPixels(top + height) - y);
}

inline QSize twipsSize(int width, int height) {
    return QSize(twipsToPixels(width), twipsToPixels(height));
}

} // namespace tandrel::shell
