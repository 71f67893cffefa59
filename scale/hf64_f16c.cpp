// The F16C kernels, beside AVX2: eight pixels a block, their halves to floats
// and back by vcvtph2ps and vcvtps2ph (rounding to nearest, ties to even, as
// the plain kernels do), the rest left to the plain kernels. Every product
// and sum is its own instruction, in the plain kernels' order.
//
// A translation unit of its own, built with -mavx2 -mf16c and
// -ffp-contract=off: apart from the two entry points everything here lies in
// an anonymous namespace and no std template is instantiated, so that no
// other unit ever links to code built for these instructions.
#include <immintrin.h>

#include "reduce/prefetch.h"
#include "scale/hf64_kernels.h"
#include "scale/hf64_lanes.h"
#include "scale/hf64_weights.h"

namespace varnel {

namespace {

// Eight pixels' channels as floats, pixel k in element k.
struct CHANNELS {
    __m256 r, g, b, a;
};

// The 16-byte loads of pixels 0-1, 2-3, 4-5 and 6-7 of a block.
struct BLOCK {
    __m128i pairs[4];
};

BLOCK load_block(const PIXEL_HF64* in) {
    BLOCK block;
    for (int k = 0; k < 4; ++k)
        block.pairs[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * k));
    return block;
}

// Each 128-bit lane of a converted register holds one pixel's four channels:
// pixels 0 to 3 in the low lanes and 4 to 7 in the high ones, so that one
// transpose within the lanes gives each channel in pixel order.
CHANNELS channels_of(const BLOCK& block) {
    const __m256 p04 = _mm256_cvtph_ps(_mm_unpacklo_epi64(block.pairs[0], block.pairs[2]));
    const __m256 p15 = _mm256_cvtph_ps(_mm_unpackhi_epi64(block.pairs[0], block.pairs[2]));
    const __m256 p26 = _mm256_cvtph_ps(_mm_unpacklo_epi64(block.pairs[1], block.pairs[3]));
    const __m256 p37 = _mm256_cvtph_ps(_mm_unpackhi_epi64(block.pairs[1], block.pairs[3]));
    const __m256d rg01 = _mm256_castps_pd(_mm256_unpacklo_ps(p04, p15));
    const __m256d ba01 = _mm256_castps_pd(_mm256_unpackhi_ps(p04, p15));
    const __m256d rg23 = _mm256_castps_pd(_mm256_unpacklo_ps(p26, p37));
    const __m256d ba23 = _mm256_castps_pd(_mm256_unpackhi_ps(p26, p37));
    return {_mm256_castpd_ps(_mm256_unpacklo_pd(rg01, rg23)),
            _mm256_castpd_ps(_mm256_unpackhi_pd(rg01, rg23)),
            _mm256_castpd_ps(_mm256_unpacklo_pd(ba01, ba23)),
            _mm256_castpd_ps(_mm256_unpackhi_pd(ba01, ba23))};
}

// All ones where the pixel takes part: alpha above 0, every channel finite.
__m256 finite(__m256 x) {
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 infinite = _mm256_castsi256_ps(_mm256_set1_epi32(0x7F800000));
    return _mm256_cmp_ps(_mm256_and_ps(x, magnitude), infinite, _CMP_LT_OQ);
}

__m256 weigh(const FLOAT_WEIGHTS& w, __m256 r, __m256 g, __m256 b) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(r, _mm256_set1_ps(2 * w.r)),
                                       _mm256_mul_ps(g, _mm256_set1_ps(2 * w.g))),
                         _mm256_mul_ps(b, _mm256_set1_ps(2 * w.b)));
}

// From twice the component, exactly twice the plain kernel's sum: clamped to
// twice the 16-bit range, truncated, and halved with halves away from zero.
// Of twice a value, the truncation k gives the value rounded so as
// (k + 1) >> 1 at or above 0 and k >> 1 below.
__m256i component_of(__m256 twice, __m256i taking_part) {
    twice = _mm256_min_ps(_mm256_max_ps(twice, _mm256_set1_ps(2 * HF_LOWEST)),
                          _mm256_set1_ps(2 * HF_HIGHEST));
    const __m256i k = _mm256_cvttps_epi32(twice);
    const __m256i up =
        _mm256_add_epi32(_mm256_add_epi32(k, _mm256_srai_epi32(k, 31)), _mm256_set1_epi32(1));
    return _mm256_and_si256(_mm256_srai_epi32(up, 1), taking_part);
}

// Whether every pixel's alpha is exactly 1.0, the one half that converts to
// it: x / 1 and x * 1 are exact, so such a block leaves out the
// un-premultiply and the premultiply with the same bits.
bool opaque(const CHANNELS& c) {
    return _mm256_movemask_ps(_mm256_cmp_ps(c.a, _mm256_set1_ps(1.0f), _CMP_EQ_OQ)) == 0xFF;
}

// The components of un-premultiplied channels, and which pixels take part:
// those whose alpha does (`alpha_part`) and whose luma is finite, which it is
// exactly when red, green and blue are, every weight being other than 0 and
// no finite half large enough to overflow.
COMPONENTS weighed(__m256 r, __m256 g, __m256 b, __m256 alpha_part, __m256i* taking_part) {
    const __m256 y = weigh(HF_Y, r, g, b);
    *taking_part = _mm256_castps_si256(_mm256_and_ps(alpha_part, finite(y)));
    return {component_of(y, *taking_part), component_of(weigh(HF_CB, r, g, b), *taking_part),
            component_of(weigh(HF_CR, r, g, b), *taking_part)};
}

// Alpha takes part above 0 and finite.
COMPONENTS yc48_of(const CHANNELS& c, __m256i* taking_part) {
    if (opaque(c))
        return weighed(c.r, c.g, c.b, _mm256_castsi256_ps(_mm256_set1_epi32(-1)), taking_part);
    const __m256 inverse = _mm256_div_ps(_mm256_set1_ps(1.0f), c.a);
    return weighed(_mm256_mul_ps(c.r, inverse), _mm256_mul_ps(c.g, inverse),
                   _mm256_mul_ps(c.b, inverse),
                   _mm256_and_ps(finite(c.a), _mm256_cmp_ps(c.a, _mm256_setzero_ps(), _CMP_GT_OQ)),
                   taking_part);
}

// The mask's eight 32-bit elements as bytes 0 or 1.
void store_mask(__m256i mask, uint8_t* out) {
    const __m128i words =
        _mm_packs_epi32(_mm256_castsi256_si128(mask), _mm256_extracti128_si256(mask, 1));
    const __m128i bytes = _mm_packs_epi16(words, words);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_and_si128(bytes, _mm_set1_epi8(1)));
}

constexpr int32_t BLOCK_PIXELS = 8;

}  // namespace

bool hf64_to_yc48_f16c(const PIXEL_HF64* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part) {
    __m256i every = _mm256_set1_epi32(-1);
    int32_t i = 0;
    for (; i + BLOCK_PIXELS <= n; i += BLOCK_PIXELS) {
        prefetch_ahead<BLOCK_PIXELS * sizeof(PIXEL_HF64)>(in + i);
        prefetch_ahead<BLOCK_PIXELS * sizeof(PIXEL_YC), 1>(out + i);
        const CHANNELS c = channels_of(load_block(in + i));
        __m256i part;
        store_pixels(yc48_of(c, &part), out + i);
        store_mask(part, taking_part + i);
        every = _mm256_and_si256(every, part);
    }
    const bool rest = hf64_to_yc48_plain(in + i, n - i, out + i, taking_part + i);
    return rest && _mm256_movemask_ps(_mm256_castsi256_ps(every)) == 0xFF;
}

void hf64_from_yc48_f16c(const PIXEL_YC* pixels, const PIXEL_YC* before_values,
                         const uint8_t* taking_part, const PIXEL_HF64* source, int32_t n,
                         PIXEL_HF64* out) {
    int32_t i = 0;
    for (; i + BLOCK_PIXELS <= n; i += BLOCK_PIXELS) {
        prefetch_ahead<BLOCK_PIXELS * sizeof(PIXEL_HF64)>(source + i);
        prefetch_ahead<BLOCK_PIXELS * sizeof(PIXEL_YC)>(before_values + i);
        const COMPONENTS before = load_pixels(before_values + i), after = load_pixels(pixels + i);
        const __m256i part_bytes = _mm256_cvtepu8_epi32(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(taking_part + i)));
        const __m256i unchanged =
            _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi32(before.y, after.y),
                                              _mm256_cmpeq_epi32(before.cb, after.cb)),
                             _mm256_cmpeq_epi32(before.cr, after.cr));
        const __m256i keep =
            _mm256_or_si256(_mm256_cmpeq_epi32(part_bytes, _mm256_setzero_si256()), unchanged);
        const BLOCK block = load_block(source + i);
        if (_mm256_movemask_ps(_mm256_castsi256_ps(keep)) == 0xFF) {
            // Every pixel keeps its bits: nothing to convert.
            if (out != source)
                for (int k = 0; k < 4; ++k)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 2 * k), block.pairs[k]);
            continue;
        }
        const CHANNELS c = channels_of(block);

        const __m256 y = _mm256_mul_ps(_mm256_cvtepi32_ps(after.y), _mm256_set1_ps(HF_FROM_Y));
        const __m256 cb = _mm256_cvtepi32_ps(after.cb), cr = _mm256_cvtepi32_ps(after.cr);
        __m256 r = _mm256_max_ps(_mm256_add_ps(y, _mm256_mul_ps(cr, _mm256_set1_ps(HF_R_FROM_CR))),
                                 _mm256_setzero_ps());
        __m256 g = _mm256_max_ps(
            _mm256_add_ps(_mm256_add_ps(y, _mm256_mul_ps(cb, _mm256_set1_ps(HF_G_FROM_CB))),
                          _mm256_mul_ps(cr, _mm256_set1_ps(HF_G_FROM_CR))),
            _mm256_setzero_ps());
        __m256 b = _mm256_max_ps(_mm256_add_ps(y, _mm256_mul_ps(cb, _mm256_set1_ps(HF_B_FROM_CB))),
                                 _mm256_setzero_ps());
        if (!opaque(c)) {
            r = _mm256_mul_ps(r, c.a);
            g = _mm256_mul_ps(g, c.a);
            b = _mm256_mul_ps(b, c.a);
        }
        const auto half = [](__m256 v) {
            return _mm256_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        };
        const __m128i rh = half(r), gh = half(g), bh = half(b),
                      ah = _mm256_cvtps_ph(c.a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        const __m128i rg_low = _mm_unpacklo_epi16(rh, gh), ba_low = _mm_unpacklo_epi16(bh, ah);
        const __m128i rg_high = _mm_unpackhi_epi16(rh, gh), ba_high = _mm_unpackhi_epi16(bh, ah);
        const __m128i fresh[4] = {
            _mm_unpacklo_epi32(rg_low, ba_low), _mm_unpackhi_epi32(rg_low, ba_low),
            _mm_unpacklo_epi32(rg_high, ba_high), _mm_unpackhi_epi32(rg_high, ba_high)};
        // Each pair of pixels' 64-bit masks from their 32-bit ones.
        const __m128i keep_low = _mm256_castsi256_si128(keep),
                      keep_high = _mm256_extracti128_si256(keep, 1);
        const __m128i keep_pairs[4] = {
            _mm_unpacklo_epi32(keep_low, keep_low), _mm_unpackhi_epi32(keep_low, keep_low),
            _mm_unpacklo_epi32(keep_high, keep_high), _mm_unpackhi_epi32(keep_high, keep_high)};
        for (int k = 0; k < 4; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 2 * k),
                             _mm_blendv_epi8(fresh[k], block.pairs[k], keep_pairs[k]));
    }
    hf64_from_yc48_plain(pixels + i, before_values + i, taking_part + i, source + i, n - i,
                         out + i);
}

}  // namespace varnel
