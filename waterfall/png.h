#pragma once
// A waterfall as a PNG file's bytes, through libpng: the PNG reference library, which every
// distribution packages and keeps up to date.
#include <optional>
#include <string>

#include "waterfall/waterfall.h"

namespace kestrin::waterfall {

// The picture as the bytes of a PNG file (8-bit RGB); on failure, why.
std::optional<std::string> EncodePng(const Raster& raster, std::string& bytes);

}  // namespace kestrin::waterfall
