/*
 * Converts planar Y4M frames to packed YC48 pixels and back through lookup tables.
 * build_yc48_tables fills the tables for one bit depth from the four scalar formulas; the frame
 * functions then choose the one-byte or two-byte loops by the stream's depth. Tables and stream
 * must agree on that depth, and nothing here checks it. On the way in, a chroma sample is copied
 * to every pixel of its block; on the way back, the block's top-left pixel supplies it.
 */
#include "cli/yc48.h"

#include <algorithm>

namespace {

// Rounds down for a negative a as well, where plain division rounds towards zero: a = -1, b = 4
// gives -((1 + 3) / 4) = -1, not 0. b must be positive.
int64_t floor_div(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int clamp_code(int64_t code, int depth) {
    return int(std::clamp<int64_t>(code, 0, (int64_t(1) << depth) - 1));
}

// Deeper samples are two bytes, little-endian, whatever the machine.
template <int BYTES>
unsigned load_sample(const uint8_t* plane, size_t i) {
    if constexpr (BYTES == 1) {
        return plane[i];
    } else {
        return plane[2 * i] | unsigned(plane[2 * i + 1]) << 8;
    }
}

template <int BYTES>
void store_sample(uint8_t* plane, size_t i, unsigned sample) {
    if constexpr (BYTES == 1) {
        plane[i] = uint8_t(sample);
    } else {
        plane[2 * i] = uint8_t(sample);
        plane[2 * i + 1] = uint8_t(sample >> 8);
    }
}

// A frame's three planes, one after another; BYTE is const when read.
template <typename BYTE>
struct PLANES {
    BYTE* y;
    BYTE* cb;
    BYTE* cr;
};

// The offsets are in bytes, so they hold for either sample width. For mono streams the loops below
// never use cb and cr.
template <typename BYTE>
PLANES<BYTE> planes_of(BYTE* frame, const Y4M_STREAM& s) {
    return {frame, frame + s.plane_bytes[0], frame + s.plane_bytes[0] + s.plane_bytes[1]};
}

template <int BYTES>
void to_yc48(const PLANES<const uint8_t>& in, const Y4M_STREAM& s, const YC48_TABLES& t,
             PIXEL_YC* pixels) {
    const int shift_x = s.layout.chroma_shift_x;
    const int shift_y = s.layout.chroma_shift_y;
    for (int row = 0; row < s.height; ++row) {
        const size_t luma_row = size_t(row) * s.width;
        PIXEL_YC* out = pixels + luma_row;
        if (s.layout.mono) {
            for (int x = 0; x < s.width; ++x)
                out[x] = {t.luma_to_yc48[load_sample<BYTES>(in.y, luma_row + x)], 0, 0};
            continue;
        }
        const size_t chroma_row = size_t(row >> shift_y) * s.chroma_width;
        for (int x = 0; x < s.width; ++x) {
            // With both shifts 1 and a chroma_width of 3, pixel (4, 2) reads sample 1 * 3 + 2 = 5.
            const size_t c = chroma_row + (x >> shift_x);
            out[x] = {t.luma_to_yc48[load_sample<BYTES>(in.y, luma_row + x)],
                      t.chroma_to_yc48[load_sample<BYTES>(in.cb, c)],
                      t.chroma_to_yc48[load_sample<BYTES>(in.cr, c)]};
        }
    }
}

template <int BYTES>
void from_yc48(const PIXEL_YC* pixels, const Y4M_STREAM& s, const YC48_TABLES& t,
               const PLANES<uint8_t>& out) {
    const size_t n = size_t(s.width) * s.height;
    for (size_t i = 0; i < n; ++i)
        store_sample<BYTES>(out.y, i, t.luma_from_yc48[uint16_t(pixels[i].y)]);
    if (s.layout.mono) return;
    for (int row = 0; row < s.chroma_height; ++row) {
        const PIXEL_YC* block_row = pixels + (size_t(row) << s.layout.chroma_shift_y) * s.width;
        const size_t chroma_row = size_t(row) * s.chroma_width;
        for (int x = 0; x < s.chroma_width; ++x) {
            // One pixel is taken, not an average, so chroma that to_yc48 spread over the block
            // comes back from a single copy.
            const PIXEL_YC top_left = block_row[size_t(x) << s.layout.chroma_shift_x];
            store_sample<BYTES>(out.cb, chroma_row + x, t.chroma_from_yc48[uint16_t(top_left.cb)]);
            store_sample<BYTES>(out.cr, chroma_row + x, t.chroma_from_yc48[uint16_t(top_left.cr)]);
        }
    }
}

}  // namespace

int yc48_from_luma(int code, int depth) {
    // Not the rounded formula below with s = 1: code 17 gives (20349 >> 6) - 299 = 18, where that
    // one would give 19.
    if (depth == 8) return ((code * 1197) >> 6) - 299;
    const int64_t s = int64_t(1) << (depth - 8);
    // Adding half the divisor before rounding down gives the nearest value: at 10 bits, s = 4 and
    // code 940 gives (876 * 8192 + 876) / 1752, so 4096.
    return int(floor_div((code - 16 * s) * 8192 + 219 * s, 438 * s));
}

int yc48_from_chroma(int code, int depth) {
    if (depth == 8) return ((code - 128) * 4681 + 164) >> 8;
    const int64_t s = int64_t(1) << (depth - 8);
    return int(floor_div((code - 128 * s) * 4096 + 112 * s, 224 * s));
}

int luma_from_yc48(int value, int depth) {
    // The 383 makes up for the truncation on the way in: 18 * 219 = 3942 alone would shift down to
    // 0, but 4325 gives 1, and code 17 returns.
    if (depth == 8) return clamp_code(((int64_t(value) * 219 + 383) >> 12) + 16, depth);
    const int64_t s = int64_t(1) << (depth - 8);
    // Up to 12 bits one code step is more than one YC48 unit (4096 / 3504 at 12), so the rounding
    // error stays below half a code and the code returns.
    return clamp_code(16 * s + floor_div(value * 438 * s + 4096, 8192), depth);
}

int chroma_from_yc48(int value, int depth) {
    if (depth == 8) return clamp_code((((int64_t(value) + 2048) * 7 + 66) >> 7) + 16, depth);
    const int64_t s = int64_t(1) << (depth - 8);
    return clamp_code(128 * s + floor_div(value * 224 * s + 2048, 4096), depth);
}

void build_yc48_tables(int depth, YC48_TABLES* t) {
    t->depth = depth;
    const int top = (1 << depth) - 1;
    for (int sample = 0; sample < 65536; ++sample) {
        // A two-byte sample can exceed its depth's range, so all 65536 entries are filled: at 10
        // bits, 1023 and everything above it read as code 1023.
        const int code = std::min(sample, top);
        t->luma_to_yc48[sample] = int16_t(yc48_from_luma(code, depth));
        t->chroma_to_yc48[sample] = int16_t(yc48_from_chroma(code, depth));
    }
    // Negative values land in the upper half, -1 at entry 65535, matching the cast in from_yc48.
    // The counter is an int because an int16_t could never pass INT16_MAX.
    for (int value = INT16_MIN; value <= INT16_MAX; ++value) {
        t->luma_from_yc48[uint16_t(value)] = uint16_t(luma_from_yc48(value, depth));
        t->chroma_from_yc48[uint16_t(value)] = uint16_t(chroma_from_yc48(value, depth));
    }
}

void frame_to_yc48(const uint8_t* planes, const Y4M_STREAM& stream, const YC48_TABLES& tables,
                   PIXEL_YC* pixels) {
    const PLANES<const uint8_t> in = planes_of(planes, stream);
    if (stream.layout.depth > 8) {
        to_yc48<2>(in, stream, tables, pixels);
    } else {
        to_yc48<1>(in, stream, tables, pixels);
    }
}

void frame_from_yc48(const PIXEL_YC* pixels, const Y4M_STREAM& stream, const YC48_TABLES& tables,
                     uint8_t* planes) {
    const PLANES<uint8_t> out = planes_of(planes, stream);
    if (stream.layout.depth > 8) {
        from_yc48<2>(pixels, stream, tables, out);
    } else {
        from_yc48<1>(pixels, stream, tables, out);
    }
}
