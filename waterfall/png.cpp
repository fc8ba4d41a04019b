#include "waterfall/png.h"

#include <png.h>

#include <cstring>

namespace kestrin::waterfall {

std::optional<std::string> EncodePng(const Raster& raster, std::string& bytes) {
    const Layout& l = raster.layout;
    if (l.width <= 0 || l.height <= 0) return "the picture is empty";
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(l.width);
    image.height = static_cast<png_uint_32>(l.height);
    image.format = PNG_FORMAT_RGB;
    // Written once into room for the worst case: asking libpng for the size first would
    // compress the picture twice.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    bytes.resize(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, raster.rgb.data(),
                                   static_cast<png_int_32>(l.width * 3), nullptr)) {
        std::string reason = image.message;
        png_image_free(&image);
        bytes.clear();
        return reason.empty() ? "libpng could not write it" : reason;
    }
    bytes.resize(size);
    return std::nullopt;
}

}  // namespace kestrin::waterfall
