/*
 * Converts planar luma and chroma frames to YC48 pixels and back by table lookup. The scalar
 * formulas fill the tables once for a bit depth. After that a frame call finds its planes, picks
 * the one- or two-byte row code by the frame's depth and works through a range of rows. The tables
 * must have been built for the frame's own depth, as the frame calls do not compare the two. Row
 * numbers count from the top of the frame, so the plane and pixel pointers are the whole frame's
 * even for a partial range.
 */
#include "scale/yc48.h"

#include <algorithm>

namespace varnel {

namespace {

// Rounds towards minus infinity where plain division would round towards zero; b must be positive.
// For example, -1 over 4 gives -((1 + 3) / 4) = -1, not 0.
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

// Keeps only the low BYTES bytes of the sample, so the caller must pass one that fits; the tables'
// entries are already clamped to their depth.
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

// The planes are packed without row padding. For a mono frame cb and cr both point just past the
// luma, and must not be read or written.
template <typename BYTE>
PLANES<BYTE> planes_of(BYTE* frame, const PLANAR_FRAME& s) {
    const size_t bytes = s.layout.depth > 8 ? 2 : 1;
    const size_t luma = size_t(s.width) * s.height * bytes;
    const size_t chroma = s.layout.mono ? 0 : size_t(chroma_width(s)) * chroma_height(s) * bytes;
    return {frame, frame + luma, frame + luma + chroma};
}

// One row of pixels from a luma row and the chroma rows of its blocks, 2^SHIFT
// pixels to a chroma sample, the last block possibly partial.
template <int BYTES, int SHIFT>
void spread_row(const uint8_t* __restrict y, const uint8_t* __restrict cb,
                const uint8_t* __restrict cr, int width, const YC48_TABLES& t,
                PIXEL_YC* __restrict out) {
    constexpr int BLOCK = 1 << SHIFT;
    const int16_t* luma = t.luma_to_yc48;
    const int16_t* chroma = t.chroma_to_yc48;
    // With a width of 5 and SHIFT 1 there are two full blocks for pixels 0-3, and pixel 4 takes
    // chroma sample 2.
    const int full_blocks = width >> SHIFT;
    for (int c = 0; c < full_blocks; ++c) {
        const int16_t block_cb = chroma[load_sample<BYTES>(cb, c)];
        const int16_t block_cr = chroma[load_sample<BYTES>(cr, c)];
        for (int k = 0; k < BLOCK; ++k) {
            const int x = c * BLOCK + k;
            out[x] = {luma[load_sample<BYTES>(y, x)], block_cb, block_cr};
        }
    }
    // Without this return a width of whole blocks would read a chroma sample beyond the row's
    // last.
    if (full_blocks * BLOCK == width) return;
    const int16_t block_cb = chroma[load_sample<BYTES>(cb, full_blocks)];
    const int16_t block_cr = chroma[load_sample<BYTES>(cr, full_blocks)];
    for (int x = full_blocks * BLOCK; x < width; ++x)
        out[x] = {luma[load_sample<BYTES>(y, x)], block_cb, block_cr};
}

template <int BYTES>
void mono_row(const uint8_t* __restrict y, int width, const YC48_TABLES& t,
              PIXEL_YC* __restrict out) {
    for (int x = 0; x < width; ++x)
        out[x] = {t.luma_to_yc48[load_sample<BYTES>(y, x)], 0, 0};
}

template <int BYTES>
void to_yc48(const PLANES<const uint8_t>& in, const PLANAR_FRAME& s, const YC48_TABLES& t,
             ROWS rows, PIXEL_YC* pixels) {
    const int width = s.width;
    const size_t chroma_row_bytes = size_t(chroma_width(s)) * BYTES;
    for (int row = rows.begin; row < rows.end; ++row) {
        const uint8_t* y = in.y + size_t(row) * width * BYTES;
        PIXEL_YC* out = pixels + size_t(row) * width;
        if (s.layout.mono) {
            mono_row<BYTES>(y, width, t, out);
            continue;
        }
        // Rows of one block share a chroma row: with a vertical shift of 1, rows 2 and 3 both read
        // chroma row 1.
        const size_t chroma_at = size_t(row >> s.layout.chroma_shift_y) * chroma_row_bytes;
        const uint8_t* cb = in.cb + chroma_at;
        const uint8_t* cr = in.cr + chroma_at;
        // Turns the shift into a template argument, so that the inner loop has a constant length.
        // Any shift other than 0 or 1 is handled as 2.
        switch (s.layout.chroma_shift_x) {
            case 0:
                spread_row<BYTES, 0>(y, cb, cr, width, t, out);
                break;
            case 1:
                spread_row<BYTES, 1>(y, cb, cr, width, t, out);
                break;
            default:
                spread_row<BYTES, 2>(y, cb, cr, width, t, out);
                break;
        }
    }
}

template <int BYTES>
void luma_row_from(const PIXEL_YC* __restrict row, int width, const uint16_t* __restrict table,
                   uint8_t* __restrict y) {
    // The cast maps negative values to the table's upper half, -1 to entry 65535, just as
    // build_yc48_tables() files them.
    for (int x = 0; x < width; ++x)
        store_sample<BYTES>(y, x, table[uint16_t(row[x].y)]);
}

// One chroma row from the top-left pixels of its blocks, `step` pixels apart.
template <int BYTES>
void chroma_row_from(const PIXEL_YC* __restrict block_row, int samples, int step,
                     const uint16_t* __restrict table, uint8_t* __restrict cb,
                     uint8_t* __restrict cr) {
    for (int x = 0; x < samples; ++x) {
        // The block's other pixels are ignored, not averaged. As spread_row() gives a whole block
        // the same chroma, this pixel is enough to recover it.
        const PIXEL_YC top_left = block_row[size_t(x) * step];
        store_sample<BYTES>(cb, x, table[uint16_t(top_left.cb)]);
        store_sample<BYTES>(cr, x, table[uint16_t(top_left.cr)]);
    }
}

// Row by row, so that the chroma of a block row is taken while its pixels
// are still in cache from the luma.
template <int BYTES>
void from_yc48(const PIXEL_YC* pixels, const PLANAR_FRAME& s, const YC48_TABLES& t, ROWS rows,
               const PLANES<uint8_t>& out) {
    const int width = s.width;
    const int block_height = 1 << s.layout.chroma_shift_y;
    const size_t chroma_row_bytes = size_t(chroma_width(s)) * BYTES;
    for (int row = rows.begin; row < rows.end; ++row) {
        const PIXEL_YC* pixel_row = pixels + size_t(row) * width;
        luma_row_from<BYTES>(pixel_row, width, t.luma_from_yc48,
                             out.y + size_t(row) * width * BYTES);
        // Only a block's first row writes chroma. A range that starts inside a block leaves that
        // chroma row to the range holding the block's first row, so split ranges never write it
        // twice.
        if (s.layout.mono || row % block_height) continue;
        const size_t at = size_t(row >> s.layout.chroma_shift_y) * chroma_row_bytes;
        chroma_row_from<BYTES>(pixel_row, chroma_width(s), 1 << s.layout.chroma_shift_x,
                               t.chroma_from_yc48, out.cb + at, out.cr + at);
    }
}

}  // namespace

// Maps codes 16 to 235, scaled up by s at greater depths, to 0 to 4096; codes outside give values
// beyond those ends. The 8-bit formula is not the general one with s = 1: code 17 gives 18 here,
// where the other would give 19.
int yc48_from_luma(int code, int depth) {
    if (depth == 8) return ((code * 1197) >> 6) - 299;
    const int64_t s = int64_t(1) << (depth - 8);
    // Rounds to nearest, with both sides doubled to keep the half whole. At depth 10 code 0 gives
    // -523412 / 1752, which floors to -299; truncation would give -298.
    return int(floor_div((code - 16 * s) * 8192 + 219 * s, 438 * s));
}

int yc48_from_chroma(int code, int depth) {
    // The shift must round negative sums down: code 16 gives -524108 >> 8 = -2048, and code 240
    // gives 2048.
    if (depth == 8) return ((code - 128) * 4681 + 164) >> 8;
    const int64_t s = int64_t(1) << (depth - 8);
    return int(floor_div((code - 128 * s) * 4096 + 112 * s, 224 * s));
}

int luma_from_yc48(int value, int depth) {
    if (depth == 8) return clamp_code(((int64_t(value) * 219 + 383) >> 12) + 16, depth);
    const int64_t s = int64_t(1) << (depth - 8);
    // The offset is added after the division and the clamp comes last, so values below black keep
    // their codes down to 0. At depth 10, 4096 gives 64 + 876 = 940.
    return clamp_code(16 * s + floor_div(value * 438 * s + 4096, 8192), depth);
}

int chroma_from_yc48(int value, int depth) {
    // The factor 7 / 128 equals 224 / 4096. Adding 2048 first makes the nominal range start at 0:
    // -2048 gives 16, 0 gives 128 and 2048 gives 240.
    if (depth == 8) return clamp_code((((int64_t(value) + 2048) * 7 + 66) >> 7) + 16, depth);
    const int64_t s = int64_t(1) << (depth - 8);
    return clamp_code(128 * s + floor_div(value * 224 * s + 2048, 4096), depth);
}

void build_yc48_tables(int depth, YC48_TABLES* t) {
    t->depth = depth;
    const int top = (1 << depth) - 1;
    // Covers every two-byte sample, so that lookups need no range check; at depth 10 a stray
    // sample of 5000 reads as 1023.
    for (int sample = 0; sample < 65536; ++sample) {
        const int code = std::min(sample, top);
        t->luma_to_yc48[sample] = int16_t(yc48_from_luma(code, depth));
        t->chroma_to_yc48[sample] = int16_t(yc48_from_chroma(code, depth));
    }
    // The counter is an int because an int16_t could never exceed INT16_MAX to end the loop.
    for (int value = INT16_MIN; value <= INT16_MAX; ++value) {
        t->luma_from_yc48[uint16_t(value)] = uint16_t(luma_from_yc48(value, depth));
        t->chroma_from_yc48[uint16_t(value)] = uint16_t(chroma_from_yc48(value, depth));
    }
}

int chroma_width(const PLANAR_FRAME& f) {
    // Rounds up so that a partial last block has its own sample: width 5 with shift 1 gives 3.
    return (f.width + (1 << f.layout.chroma_shift_x) - 1) >> f.layout.chroma_shift_x;
}

int chroma_height(const PLANAR_FRAME& f) {
    return (f.height + (1 << f.layout.chroma_shift_y) - 1) >> f.layout.chroma_shift_y;
}

void frame_to_yc48(const uint8_t* planes, const PLANAR_FRAME& stream, const YC48_TABLES& tables,
                   ROWS rows, PIXEL_YC* pixels) {
    const PLANES<const uint8_t> in = planes_of(planes, stream);
    // This test must match the one in planes_of(), or the plane offsets and the sample size would
    // disagree.
    if (stream.layout.depth > 8) {
        to_yc48<2>(in, stream, tables, rows, pixels);
    } else {
        to_yc48<1>(in, stream, tables, rows, pixels);
    }
}

void frame_to_yc48(const uint8_t* planes, const PLANAR_FRAME& stream, const YC48_TABLES& tables,
                   PIXEL_YC* pixels) {
    frame_to_yc48(planes, stream, tables, all_rows(stream), pixels);
}

void frame_from_yc48(const PIXEL_YC* pixels, const PLANAR_FRAME& stream, const YC48_TABLES& tables,
                     ROWS rows, uint8_t* planes) {
    const PLANES<uint8_t> out = planes_of(planes, stream);
    if (stream.layout.depth > 8) {
        from_yc48<2>(pixels, stream, tables, rows, out);
    } else {
        from_yc48<1>(pixels, stream, tables, rows, out);
    }
}

void frame_from_yc48(const PIXEL_YC* pixels, const PLANAR_FRAME& stream, const YC48_TABLES& tables,
                     uint8_t* planes) {
    frame_from_yc48(pixels, stream, tables, all_rows(stream), planes);
}

}  // namespace varnel
