#pragma once
// Window geometry is kept in twips, the unit of the window's layout tables, and turned into pixels
// at 15 twips per pixel.

#include <QRect>

namespace kestrin::ui {

inline constexpr int TwipsPerPixel = 15;

struct TwipsRect {
    int left;
    int top;
    int width;
    int height;
};

constexpr int ToPixels(int twips) {
    return (twips + TwipsPerPixel / 2) / TwipsPerPixel;
}

inline QRect ToPixels(const TwipsRect& r) {
    return QRect(ToPixels(r.left), ToPixels(r.top), ToPixels(r.width), ToPixels(r.height));
}

inline QSize ToPixels(int widthTwips, int heightTwips) {
    return QSize(ToPixels(widthTwips), ToPixels(heightTwips));
}

}  // namespace kestrin::ui
