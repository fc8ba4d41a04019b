#include "ui/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace kestrin::ui {
namespace {

// First installed family wins. "MS Sans Serif" itself is a bitmap font that does not scale,
// so its outline successor comes first on Windows.
QStringList Candidates(FontFace face) {
    switch (face) {
        case FontFace::SansSerif:
            return {"Microsoft Sans Serif", "Liberation Sans", "Arial", "DejaVu Sans"};
        case FontFace::CourierNew:
            return {"Courier New", "Liberation Mono", "DejaVu Sans Mono"};
        case FontFace::Arial:
            return {"Arial", "Liberation Sans", "DejaVu Sans"};
    }
    return {};
}

}  // namespace

QFont LayoutFont(FontFace face, double pointSize, bool bold) {
    QFont font;
    static const QStringList installed = QFontDatabase::families();
    for (const QString& family : Candidates(face)) {
        if (installed.contains(family)) {
            font.setFamily(family);
            break;
        }
    }
    if (face == FontFace::CourierNew) font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

}  // namespace kestrin::ui
