// The AVX-512 kernels: sixteen pixels a block, converted and weighed on
// 512-bit registers in the plain kernels' order, the YC48 pixels stored and
// loaded eight at a time as the F16C kernels do, the rest left to the plain
// kernels.
//
// A translation unit of its own, built for AVX-512 F and BW with
// -ffp-contract=off, for the reasons the F16C unit gives: apart from the two
// entry points everything here lies in anonymous namespaces and no std
// template is instantiated.
#include <immintrin.h>

#include "scale/hf64_kernels.h"
#include "scale/hf64_lanes.h"
#include "scale/hf64_weights.h"

namespace varnel {

namespace {

// Sixteen pixels' channels as floats, pixel k in element k.
struct CHANNELS {
    __m512 r, g, b, a;
};

// The 64-byte loads of pixels 0-7 and 8-15 of a block.
struct BLOCK {
    __m512i eights[2];
};

BLOCK load_block(const PIXEL_HF64* in) {
    return {{_mm512_loadu_si512(in), _mm512_loadu_si512(in + 8)}};
}

// Each 128-bit lane of a converted register holds one pixel's channels, the
// lanes pixels k, k + 4, k + 8 and k + 12, so that one transpose within the
// lanes gives each channel in pixel order.
CHANNELS channels_of(const BLOCK& block) {
    const __m512i p0_p1 = _mm512_permutex2var_epi64(
        block.eights[0], _mm512_set_epi64(13, 9, 5, 1, 12, 8, 4, 0), block.eights[1]);
    const __m512i p2_p3 = _mm512_permutex2var_epi64(
        block.eights[0], _mm512_set_epi64(15, 11, 7, 3, 14, 10, 6, 2), block.eights[1]);
    const __m512 p0 = _mm512_cvtph_ps(_mm512_castsi512_si256(p0_p1));
    const __m512 p1 = _mm512_cvtph_ps(_mm512_extracti64x4_epi64(p0_p1, 1));
    const __m512 p2 = _mm512_cvtph_ps(_mm512_castsi512_si256(p2_p3));
    const __m512 p3 = _mm512_cvtph_ps(_mm512_extracti64x4_epi64(p2_p3, 1));
    const __m512d rg01 = _mm512_castps_pd(_mm512_unpacklo_ps(p0, p1));
    const __m512d ba01 = _mm512_castps_pd(_mm512_unpackhi_ps(p0, p1));
    const __m512d rg23 = _mm512_castps_pd(_mm512_unpacklo_ps(p2, p3));
    const __m512d ba23 = _mm512_castps_pd(_mm512_unpackhi_ps(p2, p3));
    return {_mm512_castpd_ps(_mm512_unpacklo_pd(rg01, rg23)),
            _mm512_castpd_ps(_mm512_unpackhi_pd(rg01, rg23)),
            _mm512_castpd_ps(_mm512_unpacklo_pd(ba01, ba23)),
            _mm512_castpd_ps(_mm512_unpackhi_pd(ba01, ba23))};
}

__mmask16 finite(__m512 x) {
    return _mm512_cmp_ps_mask(_mm512_abs_ps(x),
                              _mm512_castsi512_ps(_mm512_set1_epi32(0x7F800000)), _CMP_LT_OQ);
}

// Alpha above 0, every channel finite.
__mmask16 taking_part_of(const CHANNELS& c) {
    return finite(c.r) & finite(c.g) & finite(c.b) & finite(c.a) &
           _mm512_cmp_ps_mask(c.a, _mm512_setzero_ps(), _CMP_GT_OQ);
}

__m512 weigh(const FLOAT_WEIGHTS& w, __m512 r, __m512 g, __m512 b) {
    return _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(r, _mm512_set1_ps(w.r)),
                                       _mm512_mul_ps(g, _mm512_set1_ps(w.g))),
                         _mm512_mul_ps(b, _mm512_set1_ps(w.b)));
}

// Clamped, then rounded to nearest with halves away from zero; 0 where the
// pixel takes no part.
__m512i component_of(__m512 x, __mmask16 taking_part) {
    x = _mm512_min_ps(_mm512_max_ps(x, _mm512_set1_ps(HF_LOWEST)), _mm512_set1_ps(HF_HIGHEST));
    const __m512 whole = _mm512_roundscale_ps(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m512 part = _mm512_sub_ps(x, whole);
    const __m512i one = _mm512_set1_epi32(1);
    __m512i value = _mm512_cvttps_epi32(whole);
    value = _mm512_mask_add_epi32(
        value, _mm512_cmp_ps_mask(part, _mm512_set1_ps(0.5f), _CMP_GE_OQ), value, one);
    value = _mm512_mask_sub_epi32(
        value, _mm512_cmp_ps_mask(part, _mm512_set1_ps(-0.5f), _CMP_LE_OQ), value, one);
    return _mm512_maskz_mov_epi32(taking_part, value);
}

struct WIDE_COMPONENTS {
    __m512i y, cb, cr;
};

WIDE_COMPONENTS yc48_of(const CHANNELS& c, __mmask16 taking_part) {
    const __m512 r = _mm512_div_ps(c.r, c.a), g = _mm512_div_ps(c.g, c.a),
                 b = _mm512_div_ps(c.b, c.a);
    return {component_of(weigh(HF_Y, r, g, b), taking_part),
            component_of(weigh(HF_CB, r, g, b), taking_part),
            component_of(weigh(HF_CR, r, g, b), taking_part)};
}

// Pixels 0-7 (half 0) or 8-15 (half 1) of the block's components.
COMPONENTS half_of(const WIDE_COMPONENTS& c, int half) {
    if (half == 0)
        return {_mm512_castsi512_si256(c.y), _mm512_castsi512_si256(c.cb),
                _mm512_castsi512_si256(c.cr)};
    return {_mm512_extracti64x4_epi64(c.y, 1), _mm512_extracti64x4_epi64(c.cb, 1),
            _mm512_extracti64x4_epi64(c.cr, 1)};
}

__m512i joined(__m256i low, __m256i high) {
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

WIDE_COMPONENTS load_wide(const PIXEL_YC* pixels) {
    const COMPONENTS low = load_pixels(pixels), high = load_pixels(pixels + 8);
    return {joined(low.y, high.y), joined(low.cb, high.cb), joined(low.cr, high.cr)};
}

// Sixteen pixels from their channels' halves in pixel order: pixels 0-7 in
// the first register, 8-15 in the second.
void pixels_of(__m256i r, __m256i g, __m256i b, __m256i a, __m512i* eights) {
    // Each 128-bit lane interleaves its own: lane 0 pixels 0-7, lane 1 8-15.
    const __m256i rg_low = _mm256_unpacklo_epi16(r, g), ba_low = _mm256_unpacklo_epi16(b, a);
    const __m256i rg_high = _mm256_unpackhi_epi16(r, g), ba_high = _mm256_unpackhi_epi16(b, a);
    const __m256i p01 = _mm256_unpacklo_epi32(rg_low, ba_low);    // 0, 1 | 8, 9
    const __m256i p23 = _mm256_unpackhi_epi32(rg_low, ba_low);    // 2, 3 | 10, 11
    const __m256i p45 = _mm256_unpacklo_epi32(rg_high, ba_high);  // 4, 5 | 12, 13
    const __m256i p67 = _mm256_unpackhi_epi32(rg_high, ba_high);  // 6, 7 | 14, 15
    eights[0] = joined(_mm256_permute2x128_si256(p01, p23, 0x20),
                       _mm256_permute2x128_si256(p45, p67, 0x20));
    eights[1] = joined(_mm256_permute2x128_si256(p01, p23, 0x31),
                       _mm256_permute2x128_si256(p45, p67, 0x31));
}

constexpr int32_t BLOCK_PIXELS = 16;

}  // namespace

bool hf64_to_yc48_avx512(const PIXEL_HF64* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part) {
    __mmask16 every = 0xFFFF;
    int32_t i = 0;
    for (; i + BLOCK_PIXELS <= n; i += BLOCK_PIXELS) {
        const CHANNELS c = channels_of(load_block(in + i));
        const __mmask16 part = taking_part_of(c);
        const WIDE_COMPONENTS values = yc48_of(c, part);
        store_pixels(half_of(values, 0), out + i);
        store_pixels(half_of(values, 1), out + i + 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(taking_part + i),
                         _mm512_cvtepi32_epi8(_mm512_maskz_mov_epi32(part, _mm512_set1_epi32(1))));
        every &= part;
    }
    const bool rest = hf64_to_yc48_plain(in + i, n - i, out + i, taking_part + i);
    return rest && every == 0xFFFF;
}

void hf64_from_yc48_avx512(const PIXEL_YC* pixels, const PIXEL_HF64* source, int32_t n,
                           PIXEL_HF64* out) {
    int32_t i = 0;
    for (; i + BLOCK_PIXELS <= n; i += BLOCK_PIXELS) {
        const BLOCK block = load_block(source + i);
        const CHANNELS c = channels_of(block);
        const __mmask16 part = taking_part_of(c);
        const WIDE_COMPONENTS before = yc48_of(c, part), after = load_wide(pixels + i);
        const __mmask16 keep = __mmask16(~part) | (_mm512_cmpeq_epi32_mask(before.y, after.y) &
                                                   _mm512_cmpeq_epi32_mask(before.cb, after.cb) &
                                                   _mm512_cmpeq_epi32_mask(before.cr, after.cr));

        const __m512 y = _mm512_mul_ps(_mm512_cvtepi32_ps(after.y), _mm512_set1_ps(HF_FROM_Y));
        const __m512 cb = _mm512_cvtepi32_ps(after.cb), cr = _mm512_cvtepi32_ps(after.cr);
        const __m512 r = _mm512_add_ps(y, _mm512_mul_ps(cr, _mm512_set1_ps(HF_R_FROM_CR)));
        const __m512 g =
            _mm512_add_ps(_mm512_add_ps(y, _mm512_mul_ps(cb, _mm512_set1_ps(HF_G_FROM_CB))),
                          _mm512_mul_ps(cr, _mm512_set1_ps(HF_G_FROM_CR)));
        const __m512 b = _mm512_add_ps(y, _mm512_mul_ps(cb, _mm512_set1_ps(HF_B_FROM_CB)));
        const auto half = [&](__m512 v) {
            return _mm512_cvtps_ph(_mm512_mul_ps(_mm512_max_ps(v, _mm512_setzero_ps()), c.a),
                                   _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        };
        __m512i fresh[2];
        pixels_of(half(r), half(g), half(b),
                  _mm512_cvtps_ph(c.a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC), fresh);
        _mm512_storeu_si512(out + i, _mm512_mask_mov_epi64(fresh[0], __mmask8(keep),
                                                           block.eights[0]));
        _mm512_storeu_si512(out + i + 8, _mm512_mask_mov_epi64(fresh[1], __mmask8(keep >> 8),
                                                               block.eights[1]));
    }
    hf64_from_yc48_plain(pixels + i, source + i, n - i, out + i);
}

}  // namespace varnel
