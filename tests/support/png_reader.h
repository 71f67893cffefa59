// PNG files read back as 8-bit RGB, for the tests of the pictures varnel
// writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DECODED_PNG {
    int width = 0;  // 0 by 0 when the file cannot be read as a PNG
    int height = 0;
    std::vector<uint8_t> rgb;  // three bytes a pixel, row after row

    // The pixel at column x of row y, as any record of three 8-bit r, g, b.
    template <typename RGB>
    RGB at(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return {p[0], p[1], p[2]};
    }
};

DECODED_PNG decode_png(const std::string& path);
