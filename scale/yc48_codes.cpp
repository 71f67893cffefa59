/*
 * Counts, spreads, gathers and remaps the codes of 8-bit planar frames, one band of rows at a
 * time. The band functions find the planes by the same offsets: luma, then Cb, then Cr, one byte
 * to a sample. Plane pointers start at the frame's first byte whatever the band, while the buffers
 * of spread chroma start at the band's first row, and mixing the two up reads the wrong rows.
 * Calls share no state but the remap kernel chosen at load, which remap_frame_codes() needs to be
 * set before it runs.
 */
#include "scale/yc48_codes.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "scale/yc48_codes_kernels.h"

namespace varnel {

namespace {

size_t luma_bytes(const PLANAR_FRAME& f) {
    // Widened before multiplying, so that a large frame's product is not computed in int.
    return size_t(f.width) * f.height;
}

size_t chroma_bytes(const PLANAR_FRAME& f) {
    // The size of one chroma plane, not of both, so it is also the distance from a Cb sample to
    // the Cr sample of the same block.
    return f.layout.mono ? 0 : size_t(chroma_width(f)) * chroma_height(f);
}

size_t row_pixels(const PLANAR_FRAME& f, ROWS rows) {
    return size_t(f.width) * size_t(rows.end - rows.begin);
}

// The chroma rows whose blocks' top rows are among `rows`.
ROWS chroma_rows(const PLANAR_FRAME& f, ROWS rows) {
    // Adding the block height less one rounds both ends up. With a shift of 1, pixel rows 0 to 5
    // (end excluded) give chroma rows 0 to 3, and rows 3 to 5 give 2 to 3, since chroma row 1 has
    // its top at pixel row 2, outside the band.
    const int below = (1 << f.layout.chroma_shift_y) - 1;
    return {(rows.begin + below) >> f.layout.chroma_shift_y,
            (rows.end + below) >> f.layout.chroma_shift_y};
}

// Counts into four tables in turn, so that runs of equal samples do not wait
// on one counter; the tables are added up at the end.
struct SAMPLE_HISTOGRAM {
    uint32_t lanes[4][CODE_COUNT] = {};

    void add(const uint8_t* samples, size_t n) {
        size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            ++lanes[0][samples[i]];
            ++lanes[1][samples[i + 1]];
            ++lanes[2][samples[i + 2]];
            ++lanes[3][samples[i + 3]];
        }
        // The last one to three samples all go to the first table; only the sums matter, so any
        // table would do.
        for (; i < n; ++i)
            ++lanes[0][samples[i]];
    }

    // Adds to what `counts` already holds, so the caller must have zeroed it. The weight is the
    // number of pixels each sample stands for.
    void add_to(uint32_t weight, uint32_t* counts) const {
        for (int code = 0; code < CODE_COUNT; ++code)
            counts[code] +=
                weight * (lanes[0][code] + lanes[1][code] + lanes[2][code] + lanes[3][code]);
    }
};

// The full blocks of the chroma rows through the histogram, the partial ones
// at the right and bottom one by one.
void count_chroma_plane(const uint8_t* plane, const PLANAR_FRAME& f, ROWS rows, uint32_t* counts) {
    const int block_width = 1 << f.layout.chroma_shift_x;
    const int block_height = 1 << f.layout.chroma_shift_y;
    const int samples = chroma_width(f);
    const int full_columns = f.width >> f.layout.chroma_shift_x;
    // The clamp keeps the split between full and partial rows inside the band. For a height of 5
    // and a shift of 1 it is 2: a band of chroma rows 0 to 3 has one partial row, and a band of 0
    // to 2 has none.
    const int full_rows = std::clamp(f.height >> f.layout.chroma_shift_y, rows.begin, rows.end);
    const uint32_t last_width = uint32_t(f.width - full_columns * block_width);
    // Means something only when a partial row is left in the band; otherwise the function returns
    // before using it. In the example above it is 5 - 2 * 2 = 1.
    const uint32_t last_height = uint32_t(f.height - full_rows * block_height);

    SAMPLE_HISTOGRAM full;
    for (int row = rows.begin; row < full_rows; ++row) {
        const uint8_t* r = plane + size_t(row) * samples;
        full.add(r, size_t(full_columns));
        // The partial block at the right is narrower but still full height here: a width of 7 with
        // 2x2 blocks has 3 full columns, and the fourth sample counts 1 * 2 pixels.
        if (last_width) counts[r[full_columns]] += last_width * block_height;
    }
    full.add_to(uint32_t(block_width * block_height), counts);
    if (full_rows == rows.end) return;
    const uint8_t* r = plane + size_t(full_rows) * samples;
    for (int column = 0; column < full_columns; ++column)
        counts[r[column]] += block_width * last_height;
    if (last_width) counts[r[full_columns]] += last_width * last_height;
}

// One row of pixels' chroma from the chroma row of their blocks, 2^SHIFT
// pixels to a sample.
template <int SHIFT>
void spread_row(const uint8_t* __restrict samples, int width, uint8_t* __restrict out) {
    int x = 0;
#ifdef __SSE2__
    // Each sample doubled, once or twice, sixteen samples at a time.
    constexpr int SPAN = 16 << SHIFT;
    // A step needs all its pixels within the width, which also keeps the 16-byte load within the
    // row's samples. A width of 70 at a SHIFT of 1 takes two steps of 32 and leaves 6 pixels to
    // the plain loop.
    for (; x + SPAN <= width; x += SPAN) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + (x >> SHIFT)));
        auto* o = reinterpret_cast<__m128i*>(out + x);
        const __m128i low = _mm_unpacklo_epi8(s, s), high = _mm_unpackhi_epi8(s, s);
        if constexpr (SHIFT == 1) {
            _mm_storeu_si128(o, low);
            _mm_storeu_si128(o + 1, high);
        } else {
            // Interleaving the doubled bytes with themselves again turns a a b b into four of a,
            // then four of b.
            _mm_storeu_si128(o, _mm_unpacklo_epi8(low, low));
            _mm_storeu_si128(o + 1, _mm_unpackhi_epi8(low, low));
            _mm_storeu_si128(o + 2, _mm_unpacklo_epi8(high, high));
            _mm_storeu_si128(o + 3, _mm_unpackhi_epi8(high, high));
        }
    }
#endif
    for (; x < width; ++x)
        out[x] = samples[x >> SHIFT];
}

void spread_plane(const uint8_t* plane, const PLANAR_FRAME& f, ROWS rows, uint8_t* out) {
    const size_t samples = size_t(chroma_width(f));
    for (int row = rows.begin; row < rows.end; ++row) {
        // The plane is indexed by the frame's row and the output by the band's, so a band that
        // starts inside a block still gets that block's chroma.
        const uint8_t* r = plane + size_t(row >> f.layout.chroma_shift_y) * samples;
        uint8_t* o = out + size_t(row - rows.begin) * f.width;
        switch (f.layout.chroma_shift_x) {
            case 0:
                std::memcpy(o, r, size_t(f.width));
                break;
            case 1:
                spread_row<1>(r, f.width, o);
                break;
            default:
                spread_row<2>(r, f.width, o);
                break;
        }
    }
}

// One chroma row from the codes of its blocks' top row, `width` of them:
// every 2^SHIFT-th.
template <int SHIFT>
void gather_row(const uint8_t* __restrict top_row, int width, int samples,
                uint8_t* __restrict out) {
    int x = 0;
#ifdef __SSE2__
    // Sixteen samples at a time: the low byte of every 16-bit (or 32-bit)
    // lane, packed.
    const __m128i low_byte = SHIFT == 1 ? _mm_set1_epi16(0xFF) : _mm_set1_epi32(0xFF);
    // Only steps whose whole blocks fit the width are taken, as each loads 16 << SHIFT bytes of
    // the row.
    for (; ((x + 16) << SHIFT) <= width; x += 16) {
        const auto* in = reinterpret_cast<const __m128i*>(top_row + (x << SHIFT));
        // The low byte is the block's left pixel. The others must be cleared because the packs
        // saturate: a neighbour's bits left in the lane would turn the result into 255 or 0
        // instead of being dropped.
        const auto lane = [&](int k) { return _mm_and_si128(_mm_loadu_si128(in + k), low_byte); };
        __m128i packed;
        if constexpr (SHIFT == 1) {
            packed = _mm_packus_epi16(lane(0), lane(1));
        } else {
            packed = _mm_packus_epi16(_mm_packs_epi32(lane(0), lane(1)),
                                      _mm_packs_epi32(lane(2), lane(3)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), packed);
    }
#endif
    // Also takes the sample of a partial block: a width of 33 at a SHIFT of 1 has 17 samples, the
    // last read from pixel 32.
    for (; x < samples; ++x)
        out[x] = top_row[size_t(x) << SHIFT];
}

// `codes` holds the pixel rows from `first_row` on.
void gather_plane(const uint8_t* codes, const PLANAR_FRAME& f, int first_row, ROWS chroma,
                  uint8_t* plane) {
    const int samples = chroma_width(f);
    for (int row = chroma.begin; row < chroma.end; ++row) {
        // Never before the start of `codes`, since chroma_rows() leaves out blocks whose top row
        // lies above the band.
        const uint8_t* top_row =
            codes + size_t((row << f.layout.chroma_shift_y) - first_row) * f.width;
        uint8_t* r = plane + size_t(row) * samples;
        switch (f.layout.chroma_shift_x) {
            case 0:
                std::memcpy(r, top_row, size_t(samples));
                break;
            case 1:
                gather_row<1>(top_row, f.width, samples, r);
                break;
            default:
                gather_row<2>(top_row, f.width, samples, r);
                break;
        }
    }
}

// Chosen once, as the program or module loads.
const CODE_REMAP_KERNEL& CHOSEN_CODE_REMAP = fastest_kernel(CODE_REMAP_KERNELS);

}  // namespace

// The restrict qualifiers require that `out` overlap neither `in` nor the table, so a plane cannot
// be remapped in place.
void remap_codes_plain(const uint8_t* __restrict in, size_t n, const uint8_t* remap,
                       uint8_t* __restrict out) {
    for (size_t i = 0; i < n; ++i)
        out[i] = remap[in[i]];
}

void yc48_code_values(CODE_VALUES* values) {
    for (int code = 0; code < CODE_COUNT; ++code) {
        values->y[code] = int16_t(yc48_from_luma(code, 8));
        // Cb and Cr share one conversion, so their values are equal for every code.
        values->cb[code] = values->cr[code] = int16_t(yc48_from_chroma(code, 8));
    }
}

void count_frame_codes(const uint8_t* planes, const PLANAR_FRAME& f, ROWS rows,
                       CODE_COUNTS* counts) {
    // Needed because the counting below only adds; the result is for this band alone, and a caller
    // with several bands has to sum them.
    std::memset(counts, 0, sizeof *counts);
    SAMPLE_HISTOGRAM luma;
    luma.add(planes + size_t(rows.begin) * f.width, row_pixels(f, rows));
    luma.add_to(1, counts->y);
    if (f.layout.mono) {
        // One entry takes the whole band, matching the constant that spread_chroma_codes() writes
        // for mono frames.
        counts->cb[MONO_CHROMA_CODE] = counts->cr[MONO_CHROMA_CODE] = uint32_t(row_pixels(f, rows));
        return;
    }
    const uint8_t* cb = planes + luma_bytes(f);
    const ROWS chroma = chroma_rows(f, rows);
    count_chroma_plane(cb, f, chroma, counts->cb);
    count_chroma_plane(cb + chroma_bytes(f), f, chroma, counts->cr);
}

void spread_chroma_codes(const uint8_t* planes, const PLANAR_FRAME& f, ROWS rows, uint8_t* cb,
                         uint8_t* cr) {
    if (f.layout.mono) {
        std::memset(cb, MONO_CHROMA_CODE, row_pixels(f, rows));
        std::memset(cr, MONO_CHROMA_CODE, row_pixels(f, rows));
        return;
    }
    const uint8_t* cb_plane = planes + luma_bytes(f);
    spread_plane(cb_plane, f, rows, cb);
    spread_plane(cb_plane + chroma_bytes(f), f, rows, cr);
}

void gather_chroma_codes(const uint8_t* cb, const uint8_t* cr, const PLANAR_FRAME& f, ROWS rows,
                         uint8_t* planes) {
    // Luma is left untouched here, and a mono frame has no planes after it to write.
    if (f.layout.mono) return;
    uint8_t* cb_plane = planes + luma_bytes(f);
    const ROWS chroma = chroma_rows(f, rows);
    gather_plane(cb, f, rows.begin, chroma, cb_plane);
    gather_plane(cr, f, rows.begin, chroma, cb_plane + chroma_bytes(f));
}

void remap_frame_codes(const uint8_t* in, const PLANAR_FRAME& f, const CODE_REMAP& remap, ROWS rows,
                       uint8_t* out) {
    const size_t luma_at = size_t(rows.begin) * f.width;
    CHOSEN_CODE_REMAP.remap(in + luma_at, row_pixels(f, rows), remap.y, out + luma_at);
    if (f.layout.mono) return;
    const ROWS chroma = chroma_rows(f, rows);
    const size_t samples = size_t(chroma_width(f));
    const size_t cb_at = luma_bytes(f) + size_t(chroma.begin) * samples;
    // Rows have no padding, so a band's chroma rows are one contiguous run and one call does each
    // plane. The count is 0 when no block has its top row in the band.
    const size_t chroma_samples = size_t(chroma.end - chroma.begin) * samples;
    CHOSEN_CODE_REMAP.remap(in + cb_at, chroma_samples, remap.cb, out + cb_at);
    CHOSEN_CODE_REMAP.remap(in + cb_at + chroma_bytes(f), chroma_samples, remap.cr,
                            out + cb_at + chroma_bytes(f));
}

}  // namespace varnel
