#pragma once
// The colours the layout fixes, and how they meet the theme. A control whose background the
// layout fixes also gets a fixed dark text: left to the theme, a dark theme's light text would
// stand white on white.

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace kestrin::ui {

// The classic system button face, also the input box's background. The screenshot converter
// makes exactly this colour transparent.
inline const QColor ButtonFace(240, 240, 240);
inline const QColor FixedText(0, 0, 0);
// A value read from a doubtful byte, in the readout and the chart: both keep their light
// backgrounds in every theme, and this red reads on white and on the readout's pale yellow.
inline const QColor DoubtfulRed(0xC0, 0x00, 0x00);

inline void SetFixedColours(QWidget* widget, const QColor& background,
                            const QColor& text = FixedText) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Text, text);
    widget->setPalette(palette);
}

inline bool IsLight(const QColor& colour) {
    return colour.lightness() >= 128;
}

// The window background is the system's button face. A light theme's face is taken to be the
// classic 240 grey (Qt's own is 239), so that the converter's transparent colour matches it.
inline QColor SystemButtonFace(const QPalette& theme) {
    const QColor face = theme.color(QPalette::Button);
    return IsLight(face) ? ButtonFace : face;
}

// The status line's grey text: the layout's 128 grey on a light face; on a dark face a grey
// light enough to read.
inline QColor StatusTextGrey(const QColor& face) {
    return IsLight(face) ? QColor(0x80, 0x80, 0x80) : QColor(0xB0, 0xB0, 0xB0);
}

}  // namespace kestrin::ui
