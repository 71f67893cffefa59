#include "scale/rgba8.h"

#include <algorithm>

#include "scale/rgba8_kernels.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace varnel {

namespace {

// BT.601 weights.
constexpr double KR = 0.299;
constexpr double KB = 0.114;
constexpr double KG = 1 - KR - KB;

constexpr int round_to_int(double x) {
    return int(x < 0 ? x - 0.5 : x + 0.5);
}

// Fixed-point weights of R, G and B in one component; each fits 16 bits, so
// that SSE2 multiplies and adds them a pair at a time.
struct WEIGHTS {
    int r, g, b;
};

// To YC48 the codes are scaled by 4096 / 255 with TO_BITS bits of fraction,
// and rounded to nearest. Green takes up the rounding of the other two, so
// that white is exactly 4096 and every grey has no colour.
constexpr int TO_BITS = 11;
constexpr double TO_SCALE = 4096.0 / 255 * (1 << TO_BITS);

constexpr WEIGHTS luma_weights() {
    const int r = round_to_int(KR * TO_SCALE), b = round_to_int(KB * TO_SCALE);
    return {r, round_to_int(TO_SCALE) - r - b, b};
}

// A colour difference weighs its own primary by 1/2 and the other two by
// minus their share of that, so that it spans -2048 to 2048; green again
// takes up the rounding.
constexpr int HALF_WEIGHT = round_to_int(TO_SCALE / 2);
constexpr int CB_WEIGHT_R = round_to_int(-KR / (2 * (1 - KB)) * TO_SCALE);
constexpr int CR_WEIGHT_B = round_to_int(-KB / (2 * (1 - KR)) * TO_SCALE);

constexpr WEIGHTS Y_WEIGHTS = luma_weights();
constexpr WEIGHTS CB_WEIGHTS = {CB_WEIGHT_R, -HALF_WEIGHT - CB_WEIGHT_R, HALF_WEIGHT};
constexpr WEIGHTS CR_WEIGHTS = {HALF_WEIGHT, -HALF_WEIGHT - CR_WEIGHT_B, CR_WEIGHT_B};

// Back to codes, YC48 values are scaled by 255 / 4096 with FROM_BITS bits of
// fraction (so luma's factor is exact), and rounded to nearest.
constexpr int FROM_BITS = 16;
constexpr double FROM_SCALE = 255.0 / 4096 * (1 << FROM_BITS);
constexpr int Y_FROM = round_to_int(FROM_SCALE);
constexpr int R_FROM_CR = round_to_int(2 * (1 - KR) * FROM_SCALE);
constexpr int G_FROM_CB = round_to_int(-2 * KB * (1 - KB) / KG * FROM_SCALE);
constexpr int G_FROM_CR = round_to_int(-2 * KR * (1 - KR) / KG * FROM_SCALE);
constexpr int B_FROM_CB = round_to_int(2 * (1 - KB) * FROM_SCALE);

static_assert(((255 * (Y_WEIGHTS.r + Y_WEIGHTS.g + Y_WEIGHTS.b) + (1 << (TO_BITS - 1))) >>
               TO_BITS) == 4096);
static_assert(Y_WEIGHTS.g <= INT16_MAX && HALF_WEIGHT <= INT16_MAX);  // the largest weights
static_assert(Y_FROM * 4096 == 255 << FROM_BITS);
// The weighted sum of any three 16-bit values stays within 32 bits.
static_assert(32768LL * (Y_FROM + B_FROM_CB) < (1LL << 31) &&
              32768LL * (Y_FROM + R_FROM_CR) < (1LL << 31) &&
              32768LL * (Y_FROM - G_FROM_CB - G_FROM_CR) < (1LL << 31));

int16_t weigh(const WEIGHTS& w, int r, int g, int b) {
    return int16_t((r * w.r + g * w.g + b * w.b + (1 << (TO_BITS - 1))) >> TO_BITS);
}

uint8_t code_of(int sum) {
    return uint8_t(std::clamp((sum + (1 << (FROM_BITS - 1))) >> FROM_BITS, 0, 255));
}

}  // namespace

PIXEL_YC yc48_from_rgb(int r, int g, int b) {
    return {weigh(Y_WEIGHTS, r, g, b), weigh(CB_WEIGHTS, r, g, b), weigh(CR_WEIGHTS, r, g, b)};
}

PIXEL_RGBA rgb_from_yc48(PIXEL_YC p, uint8_t alpha) {
    const int y = p.y * Y_FROM;
    return {code_of(y + p.cr * R_FROM_CR), code_of(y + p.cb * G_FROM_CB + p.cr * G_FROM_CR),
            code_of(y + p.cb * B_FROM_CB), alpha};
}

bool rgba_to_yc48_c(const PIXEL_RGBA* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part) {
    bool every = true;
    for (int32_t i = 0; i < n; ++i) {
        out[i] = yc48_from_rgb(in[i].r, in[i].g, in[i].b);
        taking_part[i] = in[i].a != 0;
        every &= in[i].a != 0;
    }
    return every;
}

// `out` may be `source`: each pixel is read before it is written.
void rgba_from_yc48_c(const PIXEL_YC* pixels, const PIXEL_RGBA* source, int32_t n,
                      PIXEL_RGBA* out) {
    for (int32_t i = 0; i < n; ++i) {
        const PIXEL_RGBA s = source[i];
        out[i] = s.a ? rgb_from_yc48(pixels[i], s.a) : s;
    }
}

#ifdef __SSE2__

// Eight pixels at a time. The pixels of PIXEL_YC are 6 bytes, so eight of
// them fill three registers; in between, each pixel is a 64-bit lane
// (y, cb, cr, -) and the eight are taken as four pairs of lanes, pixels
// (0, 4), (1, 5), (2, 6) and (3, 7), which 64-bit shifts move as one.
namespace {

// The 32-bit lane of two 16-bit values, `low` first in memory.
__m128i pair(int low, int high) {
    return _mm_set1_epi32(int32_t(uint32_t(uint16_t(low)) | uint32_t(uint16_t(high)) << 16));
}

// One component of four pixels as 32-bit values, from their (r, b) and
// (g, a) pairs.
__m128i weigh4(__m128i rb, __m128i ga, const WEIGHTS& w) {
    const __m128i sum =
        _mm_add_epi32(_mm_madd_epi16(rb, pair(w.r, w.b)), _mm_madd_epi16(ga, pair(w.g, 0)));
    return _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << (TO_BITS - 1))), TO_BITS);
}

// Components of pixels 0-3 and 4-7 as 32-bit values. y is never negative,
// so its upper 16 bits are clear for cb.
struct COMPONENTS {
    __m128i y[2], cb[2], cr[2];
};

// Eight pixels from their components, stored at `out`.
void store_pixels(const COMPONENTS& c, PIXEL_YC* out) {
    const __m128i low_words = _mm_set1_epi32(0xFFFF);
    __m128i lanes[4];  // pixels (0, 1), (2, 3), (4, 5), (6, 7), as (y, cb, cr, 0)
    for (int h = 0; h < 2; ++h) {
        const __m128i y_cb = _mm_or_si128(c.y[h], _mm_slli_epi32(c.cb[h], 16));
        const __m128i cr = _mm_and_si128(c.cr[h], low_words);
        lanes[2 * h] = _mm_unpacklo_epi32(y_cb, cr);
        lanes[2 * h + 1] = _mm_unpackhi_epi32(y_cb, cr);
    }
    const __m128i p04 = _mm_unpacklo_epi64(lanes[0], lanes[2]);
    const __m128i p15 = _mm_unpackhi_epi64(lanes[0], lanes[2]);
    const __m128i p26 = _mm_unpacklo_epi64(lanes[1], lanes[3]);
    const __m128i p37 = _mm_unpackhi_epi64(lanes[1], lanes[3]);
    // The stream's 64-bit words 0-5 in pairs (0, 3), (1, 4), (2, 5).
    const __m128i w03 = _mm_or_si128(p04, _mm_slli_epi64(p15, 48));
    const __m128i w14 = _mm_or_si128(_mm_srli_epi64(p15, 16), _mm_slli_epi64(p26, 32));
    const __m128i w25 = _mm_or_si128(_mm_srli_epi64(p26, 32), _mm_slli_epi64(p37, 16));
    auto* dst = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(dst, _mm_unpacklo_epi64(w03, w14));
    _mm_storeu_si128(
        dst + 1, _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(w25), _mm_castsi128_pd(w03), 2)));
    _mm_storeu_si128(dst + 2, _mm_unpackhi_epi64(w14, w25));
}

// The (y, cb) and (cr, -) pairs of eight pixels at `in`, as 32-bit lanes:
// pixels 0-3 in [0], 4-7 in [1].
struct PAIRS {
    __m128i y_cb[2], cr[2];
};

PAIRS load_pixels(const PIXEL_YC* in) {
    const auto* src = reinterpret_cast<const __m128i*>(in);
    const __m128d w01 = _mm_castsi128_pd(_mm_loadu_si128(src));
    const __m128d w23 = _mm_castsi128_pd(_mm_loadu_si128(src + 1));
    const __m128d w45 = _mm_castsi128_pd(_mm_loadu_si128(src + 2));
    const __m128i w03 = _mm_castpd_si128(_mm_shuffle_pd(w01, w23, 2));
    const __m128i w14 = _mm_castpd_si128(_mm_shuffle_pd(w01, w45, 1));
    const __m128i w25 = _mm_castpd_si128(_mm_shuffle_pd(w23, w45, 2));
    // Pixels (0, 4) are words (0, 3) as they stand, their fourth lane unused.
    const __m128i p04 = w03;
    const __m128i p15 = _mm_or_si128(_mm_srli_epi64(w03, 48), _mm_slli_epi64(w14, 16));
    const __m128i p26 = _mm_or_si128(_mm_srli_epi64(w14, 32), _mm_slli_epi64(w25, 32));
    const __m128i p37 = _mm_srli_epi64(w25, 16);
    const __m128i p01 = _mm_unpacklo_epi32(p04, p15);  // y_cb 0, y_cb 1, cr 0, cr 1
    const __m128i p23 = _mm_unpacklo_epi32(p26, p37);
    const __m128i p45 = _mm_unpackhi_epi32(p04, p15);
    const __m128i p67 = _mm_unpackhi_epi32(p26, p37);
    return {{_mm_unpacklo_epi64(p01, p23), _mm_unpacklo_epi64(p45, p67)},
            {_mm_unpackhi_epi64(p01, p23), _mm_unpackhi_epi64(p45, p67)}};
}

// One code of four pixels, before clamping, from their (y, cb) and (cr, -)
// pairs.
__m128i code4(__m128i y_cb, __m128i cr, int from_cb, int from_cr) {
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(y_cb, pair(Y_FROM, from_cb)),
                                      _mm_madd_epi16(cr, pair(from_cr, 0)));
    return _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << (FROM_BITS - 1))), FROM_BITS);
}

// Codes of pixels 0-3 and 4-7 as RGBA with alpha 0, clamped to 0-255 by the
// saturating packs.
void pack_codes(const __m128i r[2], const __m128i g[2], const __m128i b[2], __m128i rgb[2]) {
    const __m128i r_b = _mm_packus_epi16(_mm_packs_epi32(r[0], r[1]), _mm_packs_epi32(b[0], b[1]));
    const __m128i g16 = _mm_packs_epi32(g[0], g[1]);
    const __m128i r_g = _mm_unpacklo_epi8(r_b, _mm_packus_epi16(g16, g16));
    const __m128i b_0 = _mm_unpackhi_epi8(r_b, _mm_setzero_si128());
    rgb[0] = _mm_unpacklo_epi16(r_g, b_0);
    rgb[1] = _mm_unpackhi_epi16(r_g, b_0);
}

// The new colour with the source's alpha, or the source's four bytes where
// its alpha is 0.
__m128i keep_transparent(__m128i rgb, __m128i source) {
    const __m128i alpha_byte = _mm_set1_epi32(int32_t(0xFF000000));
    const __m128i transparent =
        _mm_cmpeq_epi32(_mm_and_si128(source, alpha_byte), _mm_setzero_si128());
    const __m128i from_source = _mm_or_si128(transparent, alpha_byte);
    return _mm_or_si128(_mm_and_si128(source, from_source), _mm_andnot_si128(from_source, rgb));
}

}  // namespace

bool rgba_to_yc48_sse2(const PIXEL_RGBA* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part) {
    const __m128i low_bytes = _mm_set1_epi16(0xFF);
    const __m128i one = _mm_set1_epi8(1);
    __m128i every = one;  // the least mask byte of each of the eight lanes
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const auto* src = reinterpret_cast<const __m128i*>(in + i);
        COMPONENTS c;
        __m128i alpha[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i rgba = _mm_loadu_si128(src + h);
            const __m128i rb = _mm_and_si128(rgba, low_bytes);
            const __m128i ga = _mm_srli_epi16(rgba, 8);
            c.y[h] = weigh4(rb, ga, Y_WEIGHTS);
            c.cb[h] = weigh4(rb, ga, CB_WEIGHTS);
            c.cr[h] = weigh4(rb, ga, CR_WEIGHTS);
            alpha[h] = _mm_srli_epi32(rgba, 24);
        }
        store_pixels(c, out + i);
        const __m128i alpha8 =
            _mm_packus_epi16(_mm_packs_epi32(alpha[0], alpha[1]), _mm_setzero_si128());
        const __m128i part = _mm_min_epu8(alpha8, one);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(taking_part + i), part);
        every = _mm_min_epu8(every, part);
    }
    const bool block_every =
        (_mm_movemask_epi8(_mm_cmpeq_epi8(every, _mm_setzero_si128())) & 0xFF) == 0;
    return rgba_to_yc48_c(in + i, n - i, out + i, taking_part + i) && block_every;
}

void rgba_from_yc48_sse2(const PIXEL_YC* pixels, const PIXEL_RGBA* source, int32_t n,
                         PIXEL_RGBA* out) {
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const PAIRS p = load_pixels(pixels + i);
        __m128i r[2], g[2], b[2], rgb[2];
        for (int h = 0; h < 2; ++h) {
            r[h] = code4(p.y_cb[h], p.cr[h], 0, R_FROM_CR);
            g[h] = code4(p.y_cb[h], p.cr[h], G_FROM_CB, G_FROM_CR);
            b[h] = code4(p.y_cb[h], p.cr[h], B_FROM_CB, 0);
        }
        pack_codes(r, g, b, rgb);
        const auto* src = reinterpret_cast<const __m128i*>(source + i);
        const __m128i s0 = _mm_loadu_si128(src), s1 = _mm_loadu_si128(src + 1);
        auto* dst = reinterpret_cast<__m128i*>(out + i);
        _mm_storeu_si128(dst, keep_transparent(rgb[0], s0));
        _mm_storeu_si128(dst + 1, keep_transparent(rgb[1], s1));
    }
    rgba_from_yc48_c(pixels + i, source + i, n - i, out + i);
}

#endif

bool rgba_to_yc48(const PIXEL_RGBA* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part) {
#ifdef __SSE2__
    return rgba_to_yc48_sse2(in, n, out, taking_part);
#else
    return rgba_to_yc48_c(in, n, out, taking_part);
#endif
}

void rgba_from_yc48(const PIXEL_YC* pixels, const PIXEL_RGBA* source, int32_t n, PIXEL_RGBA* out) {
#ifdef __SSE2__
    rgba_from_yc48_sse2(pixels, source, n, out);
#else
    rgba_from_yc48_c(pixels, source, n, out);
#endif
}

}  // namespace varnel
