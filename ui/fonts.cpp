#include "ui/fonts.h"

#include <QFontDatabase>
#include <QHash>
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

// The first installed family of the candidates, looked up once per face: a font asked for with
// a list of families makes fontconfig resolve every one of them again for each font. The list
// of installed families is asked for once: QFontDatabase::hasFamily has fontconfig work out
// each name's aliases, which costs more at start-up than the window's other fonts.
QString InstalledFamily(FontFace face) {
    static QHash<int, QString> chosen;
    const auto found = chosen.constFind(static_cast<int>(face));
    if (found != chosen.constEnd()) return *found;
    static const QStringList installed = QFontDatabase::families();
    QString family;
    for (const QString& candidate : Candidates(face)) {
        if (installed.contains(candidate, Qt::CaseInsensitive)) {
            family = candidate;
            break;
        }
    }
    chosen.insert(static_cast<int>(face), family);
    return family;
}

}  // namespace

QFont LayoutFont(FontFace face, double pointSize, bool bold) {
    QFont font;
    const QString family = InstalledFamily(face);
    if (!family.isEmpty()) font.setFamily(family);
    if (face == FontFace::CourierNew) font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

}  // namespace kestrin::ui
