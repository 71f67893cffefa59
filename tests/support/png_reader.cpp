/*
 * Decodes through libpng's simplified API: the header read gives the size, the requested format
 * sizes the buffer, and failure at either step returns an empty result.
 */
#include "tests/support/png_reader.h"

#include <png.h>

DECODED_PNG decode_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    return {int(image.width), int(image.height), std::move(rgb)};
}
