#include "reduce/hold_kernels.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Branch-free: for a noisy frame whether a pixel is held is unpredictable,
// and a mispredicted branch costs more than the whole test.
int16_t select_component(int fresh, int held, int keep) {
    return int16_t((fresh & keep) | (held & ~keep));
}

}  // namespace

int32_t hold_still_pixels_c(PIXEL_YC* __restrict pixels, PIXEL_YC* __restrict out,
                            const PIXEL_YC* __restrict before, int32_t n, const REMAP_TABLES& remap,
                            const REDUCE_SETTINGS& s) {
    int32_t held = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int y = remap.y[uint16_t(pixels[i].y)];
        const int cb = remap.cb[uint16_t(pixels[i].cb)];
        const int cr = remap.cr[uint16_t(pixels[i].cr)];
        const PIXEL_YC h = before[i];
        const int hold = (std::abs(y - h.y) < s.threshold_y) &
                         (std::abs(cb - h.cb) < s.threshold_cb) &
                         (std::abs(cr - h.cr) < s.threshold_cr);
        const int keep = hold - 1;  // all ones where the fresh value stays
        out[i].y = pixels[i].y = select_component(y, h.y, keep);
        out[i].cb = pixels[i].cb = select_component(cb, h.cb, keep);
        out[i].cr = pixels[i].cr = select_component(cr, h.cr, keep);
        held += hold;
    }
    return held;
}

#ifdef __SSE2__

// Eight pixels are 24 components, y cb cr y cb cr ..., in three registers;
// lane j of register r holds component (8 r + j) mod 3.
namespace {

constexpr int component_of(int reg, int lane) {
    return (8 * reg + lane) % 3;
}

template <int REG, int... LANE>
__m128i remap_register(__m128i p, const int16_t* const* tables,
                       std::integer_sequence<int, LANE...>) {
    __m128i r = p;
    ((r = _mm_insert_epi16(r, tables[component_of(REG, LANE)][_mm_extract_epi16(p, LANE)], LANE)),
     ...);
    return r;
}

template <int REG>
__m128i remap_register(__m128i p, const int16_t* const* tables) {
    return remap_register<REG>(p, tables, std::make_integer_sequence<int, 8>());
}

// One value per component, laid out as a register's lanes.
template <int REG>
__m128i per_component(const int values[3]) {
    return _mm_setr_epi16(
        int16_t(values[component_of(REG, 0)]), int16_t(values[component_of(REG, 1)]),
        int16_t(values[component_of(REG, 2)]), int16_t(values[component_of(REG, 3)]),
        int16_t(values[component_of(REG, 4)]), int16_t(values[component_of(REG, 5)]),
        int16_t(values[component_of(REG, 6)]), int16_t(values[component_of(REG, 7)]));
}

// Lane i of the result is lane i + K of the 16 lanes lo, hi.
template <int K>
__m128i lanes_above(__m128i lo, __m128i hi) {
    return _mm_or_si128(_mm_srli_si128(lo, 2 * K), _mm_slli_si128(hi, 16 - 2 * K));
}

// Lane i of the result is lane i - K of the 16 lanes lo, hi (taken from hi).
template <int K>
__m128i lanes_below(__m128i lo, __m128i hi) {
    return _mm_or_si128(_mm_slli_si128(hi, 2 * K), _mm_srli_si128(lo, 16 - 2 * K));
}

// 0xFFFF in every lane where |f - h| <= limit, all as unsigned 16 bits; the
// distance of two signed 16-bit values always fits.
__m128i within(__m128i f, __m128i h, __m128i limit) {
    const __m128i distance = _mm_sub_epi16(_mm_max_epi16(f, h), _mm_min_epi16(f, h));
    return _mm_cmpeq_epi16(_mm_subs_epu16(distance, limit), _mm_setzero_si128());
}

}  // namespace

int32_t hold_still_pixels_sse2(PIXEL_YC* pixels, PIXEL_YC* out, const PIXEL_YC* before, int32_t n,
                               const REMAP_TABLES& remap, const REDUCE_SETTINGS& s) {
    // |d| < t is |d| <= t - 1; no distance passes a threshold below 1.
    const int thresholds[3] = {s.threshold_y, s.threshold_cb, s.threshold_cr};
    int limits[3];
    for (int c = 0; c < 3; ++c)
        limits[c] = std::clamp(thresholds[c] - 1, 0, 0xFFFF);
    const bool may_hold = *std::min_element(thresholds, thresholds + 3) >= 1;
    const int y_only[3] = {may_hold ? -1 : 0, 0, 0};
    const __m128i limit0 = per_component<0>(limits), limit1 = per_component<1>(limits),
                  limit2 = per_component<2>(limits);
    const __m128i y_lanes0 = per_component<0>(y_only), y_lanes1 = per_component<1>(y_only),
                  y_lanes2 = per_component<2>(y_only);
    const int16_t* const tables[3] = {remap.y, remap.cb, remap.cr};

    __m128i held = _mm_setzero_si128();  // minus the held pixels, in 32-bit lanes
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        auto* src = reinterpret_cast<__m128i*>(pixels + i);
        auto* prev = reinterpret_cast<const __m128i*>(before + i);
        auto* dst = reinterpret_cast<__m128i*>(out + i);
        const __m128i f0 = remap_register<0>(_mm_loadu_si128(src), tables);
        const __m128i f1 = remap_register<1>(_mm_loadu_si128(src + 1), tables);
        const __m128i f2 = remap_register<2>(_mm_loadu_si128(src + 2), tables);
        const __m128i h0 = _mm_loadu_si128(prev), h1 = _mm_loadu_si128(prev + 1),
                      h2 = _mm_loadu_si128(prev + 2);
        const __m128i c0 = within(f0, h0, limit0), c1 = within(f1, h1, limit1),
                      c2 = within(f2, h2, limit2);
        // At each pixel's y lane: all three of its components are close.
        const __m128i zero = _mm_setzero_si128();
        const __m128i a0 = _mm_and_si128(_mm_and_si128(c0, lanes_above<1>(c0, c1)),
                                         _mm_and_si128(lanes_above<2>(c0, c1), y_lanes0));
        const __m128i a1 = _mm_and_si128(_mm_and_si128(c1, lanes_above<1>(c1, c2)),
                                         _mm_and_si128(lanes_above<2>(c1, c2), y_lanes1));
        const __m128i a2 = _mm_and_si128(_mm_and_si128(c2, lanes_above<1>(c2, zero)),
                                         _mm_and_si128(lanes_above<2>(c2, zero), y_lanes2));
        // Spread each pixel's verdict over its three lanes.
        const __m128i m0 =
            _mm_or_si128(a0, _mm_or_si128(lanes_below<1>(zero, a0), lanes_below<2>(zero, a0)));
        const __m128i m1 =
            _mm_or_si128(a1, _mm_or_si128(lanes_below<1>(a0, a1), lanes_below<2>(a0, a1)));
        const __m128i m2 =
            _mm_or_si128(a2, _mm_or_si128(lanes_below<1>(a1, a2), lanes_below<2>(a1, a2)));
        const __m128i o0 = _mm_xor_si128(f0, _mm_and_si128(_mm_xor_si128(f0, h0), m0));
        const __m128i o1 = _mm_xor_si128(f1, _mm_and_si128(_mm_xor_si128(f1, h1), m1));
        const __m128i o2 = _mm_xor_si128(f2, _mm_and_si128(_mm_xor_si128(f2, h2), m2));
        _mm_storeu_si128(src, o0);
        _mm_storeu_si128(src + 1, o1);
        _mm_storeu_si128(src + 2, o2);
        _mm_storeu_si128(dst, o0);
        _mm_storeu_si128(dst + 1, o1);
        _mm_storeu_si128(dst + 2, o2);
        const __m128i verdicts = _mm_add_epi16(_mm_add_epi16(a0, a1), a2);
        held = _mm_add_epi32(held, _mm_madd_epi16(verdicts, _mm_set1_epi16(1)));
    }
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), held);
    const int32_t tail = hold_still_pixels_c(pixels + i, out + i, before + i, n - i, remap, s);
    return tail - (lanes[0] + lanes[1] + lanes[2] + lanes[3]);
}

#endif
