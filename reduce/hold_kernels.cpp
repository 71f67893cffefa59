#include "reduce/hold_kernels.h"

#include <algorithm>
#include <utility>

#include "reduce/hold_rule.h"
#include "reduce/pixel_words.h"
#include "reduce/runs.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace varnel {

namespace {

// Branch-free: for a noisy frame whether a pixel is held is unpredictable,
// and a mispredicted branch costs more than the whole test.
int16_t select_component(int fresh, int held, int keep) {
    return int16_t((fresh & keep) | (held & ~keep));
}

// 1 where the pixel lies within the thresholds of the held one in all three
// components.
int close_to(int y, int cb, int cr, PIXEL_YC h, const REDUCE_SETTINGS& s) {
    return int(within_threshold(y, h.y, s.threshold_y)) &
           int(within_threshold(cb, h.cb, s.threshold_cb)) &
           int(within_threshold(cr, h.cr, s.threshold_cr));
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
        const int hold = close_to(y, cb, cr, h, s);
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

// Word K of the pixels remapped into lanes LANE and LANE + 1 of r.
template <int K, int LANE>
__m128i remap_word_lanes(__m128i r, uint32_t w, const REMAP_TABLES& remap) {
    r = _mm_insert_epi16(r, component_table<low_component(K)>(&remap)[low_half(w)], LANE);
    return _mm_insert_epi16(r, component_table<high_component(K)>(&remap)[high_half(w)], LANE + 1);
}

// Lanes 2j and 2j + 1 of the register remapped from word j of its 16 bytes.
// The indices are read from memory rather than extracted from a register:
// each lane then costs half a load and an insert straight from the table.
template <int REG, int... J>
__m128i remap_register(const PIXEL_YC* pixels, const REMAP_TABLES& remap,
                       std::integer_sequence<int, J...>) {
    __m128i r = _mm_setzero_si128();
    ((r = remap_word_lanes<4 * REG + J, 2 * J>(r, load_word(pixels, 4 * REG + J), remap)), ...);
    return r;
}

template <int REG>
__m128i remap_register(const PIXEL_YC* pixels, const REMAP_TABLES& remap) {
    return remap_register<REG>(pixels, remap, std::make_integer_sequence<int, 4>());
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

// 0xFFFF in every lane where |f - h| <= limit, all as unsigned 16 bits; the
// distance of two signed 16-bit values always fits.
__m128i within(__m128i f, __m128i h, __m128i limit) {
    const __m128i distance = _mm_sub_epi16(_mm_max_epi16(f, h), _mm_min_epi16(f, h));
    return _mm_cmpeq_epi16(_mm_subs_epu16(distance, limit), _mm_setzero_si128());
}

// Bit i set where lane i of the 24 lanes is close, for lanes 0-23.
uint32_t lane_bits(__m128i c0, __m128i c1, __m128i c2) {
    const uint32_t low = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(c0, c1)));
    const uint32_t high = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(c2, c2))) & 0xFF;
    return low | high << 16;
}

// Every byte of bits as eight lanes of all ones or zero: a load from a 4 KiB
// table costs less than spreading the bits over a register.
struct LANE_MASKS {
    alignas(16) uint16_t lanes[256][8];
};

constexpr LANE_MASKS make_lane_masks() {
    LANE_MASKS masks{};
    for (int bits = 0; bits < 256; ++bits) {
        for (int lane = 0; lane < 8; ++lane)
            masks.lanes[bits][lane] = bits >> lane & 1 ? 0xFFFF : 0;
    }
    return masks;
}

constexpr LANE_MASKS LANE_MASK_TABLE = make_lane_masks();

// Bits 0-7 of `bits` as lanes 0-7.
__m128i lanes_of_bits(uint32_t bits) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(LANE_MASK_TABLE.lanes[bits & 0xFF]));
}

}  // namespace

int32_t hold_still_pixels_sse2(PIXEL_YC* pixels, PIXEL_YC* out, const PIXEL_YC* before, int32_t n,
                               const REMAP_TABLES& remap, const REDUCE_SETTINGS& s) {
    // |d| < t is |d| <= t - 1; no distance passes a threshold below 1.
    const int thresholds[3] = {s.threshold_y, s.threshold_cb, s.threshold_cr};
    int limits[3];
    for (int c = 0; c < 3; ++c)
        limits[c] = int(std::clamp<int64_t>(int64_t(thresholds[c]) - 1, 0, 0xFFFF));
    const uint32_t y_lanes = *std::min_element(thresholds, thresholds + 3) >= 1 ? 0x249249 : 0;
    const __m128i limit0 = per_component<0>(limits), limit1 = per_component<1>(limits),
                  limit2 = per_component<2>(limits);

    __m128i held_lanes = _mm_setzero_si128();  // minus three for every pixel held
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        auto* src = reinterpret_cast<__m128i*>(pixels + i);
        auto* prev = reinterpret_cast<const __m128i*>(before + i);
        auto* dst = reinterpret_cast<__m128i*>(out + i);
        const __m128i f0 = remap_register<0>(pixels + i, remap);
        const __m128i f1 = remap_register<1>(pixels + i, remap);
        const __m128i f2 = remap_register<2>(pixels + i, remap);
        const __m128i h0 = _mm_loadu_si128(prev), h1 = _mm_loadu_si128(prev + 1),
                      h2 = _mm_loadu_si128(prev + 2);
        // A pixel is held when the three lanes from its y lane on are all close;
        // its verdict then spreads back over those three lanes.
        const uint32_t close =
            lane_bits(within(f0, h0, limit0), within(f1, h1, limit1), within(f2, h2, limit2));
        const uint32_t verdicts = close & close >> 1 & close >> 2 & y_lanes;
        const uint32_t hold = verdicts | verdicts << 1 | verdicts << 2;
        const __m128i m0 = lanes_of_bits(hold), m1 = lanes_of_bits(hold >> 8),
                      m2 = lanes_of_bits(hold >> 16);
        const __m128i o0 = _mm_xor_si128(f0, _mm_and_si128(_mm_xor_si128(f0, h0), m0));
        const __m128i o1 = _mm_xor_si128(f1, _mm_and_si128(_mm_xor_si128(f1, h1), m1));
        const __m128i o2 = _mm_xor_si128(f2, _mm_and_si128(_mm_xor_si128(f2, h2), m2));
        _mm_storeu_si128(src, o0);
        _mm_storeu_si128(src + 1, o1);
        _mm_storeu_si128(src + 2, o2);
        _mm_storeu_si128(dst, o0);
        _mm_storeu_si128(dst + 1, o1);
        _mm_storeu_si128(dst + 2, o2);
        const __m128i lanes = _mm_add_epi16(_mm_add_epi16(m0, m1), m2);
        held_lanes = _mm_add_epi32(held_lanes, _mm_madd_epi16(lanes, _mm_set1_epi16(1)));
    }
    alignas(16) int32_t sums[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(sums), held_lanes);
    return held_from_lanes(sums) +
           hold_still_pixels_c(pixels + i, out + i, before + i, n - i, remap, s);
}

#endif

int32_t hold_still_pixels_masked(PIXEL_YC* pixels, PIXEL_YC* out, const PIXEL_YC* before,
                                 const uint8_t* taking_part, const uint8_t* before_taking_part,
                                 int32_t n, const REMAP_TABLES& remap, const REDUCE_SETTINGS& s) {
    const auto taking = [taking_part](int32_t i) { return !taking_part || taking_part[i]; };
    int32_t held = 0;
    for_each_run(
        n, [&](int32_t i) { return taking(i) && (!before_taking_part || before_taking_part[i]); },
        [&](int32_t begin, int32_t end) {
            held += hold_still_pixels(pixels + begin, out + begin, before + begin, end - begin,
                                      remap, s);
        },
        [&](int32_t i) {
            if (taking(i)) pixels[i] = remap_pixel(remap, pixels[i]);
            out[i] = pixels[i];
        });
    return held;
}

}  // namespace varnel
