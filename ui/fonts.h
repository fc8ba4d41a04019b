#pragma once
// The layout names Windows fonts. Where a family is not installed (any Linux desktop), a
// metric-compatible stand-in is used, so captions and values fit the boxes drawn for them.

#include <QFont>

namespace kestrin::ui {

enum class FontFace { SansSerif, CourierNew, Arial };

QFont LayoutFont(FontFace face, double pointSize, bool bold = false);

}  // namespace kestrin::ui
