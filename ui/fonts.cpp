#include "ui/fonts.h"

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
    // The first installed family of the list is used; asking for the list is cheaper at start-up
    // than enumerating every installed family.
    font.setFamilies(Candidates(face));
    if (face == FontFace::CourierNew) font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

}  // namespace kestrin::ui
