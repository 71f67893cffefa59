// Pixels remapped into SSE2 registers: eight pixels are 24 components,
// y cb cr y cb cr ..., in three registers, lane j of register r holding
// component (8 r + j) mod 3. Private to each unit that includes it, as
// pixel_words.h is, since the AVX2 kernels' unit includes it too.
#pragma once

#ifdef __SSE2__

#include <emmintrin.h>

#include <cstdint>

#include "reduce/pixel_words.h"
#include "reduce/remap.h"

namespace varnel {

namespace {

// Word K of the pixels remapped into lanes LANE and LANE + 1 of r. Always
// inlined, like remap_register(): the AVX2 kernels would otherwise call an
// SSE2 copy inside their loop.
template <int K, int LANE>
[[gnu::always_inline]] inline __m128i remap_word_lanes(__m128i r, uint32_t w,
                                                       const REMAP_TABLES& remap) {
    r = _mm_insert_epi16(r, component_table<low_component(K)>(&remap)[low_half(w)], LANE);
    return _mm_insert_epi16(r, component_table<high_component(K)>(&remap)[high_half(w)], LANE + 1);
}

// Register REG of the pixels from `pixels` on, remapped: 0 to 2 for the
// first eight pixels, 3 to 5 for the next eight. Each lane is inserted
// straight from its table; words assembled in general registers and moved
// over, whole or through a buffer, took longer.
template <int REG>
[[gnu::always_inline]] inline __m128i remap_register(const PIXEL_YC* pixels,
                                                     const REMAP_TABLES& remap) {
    __m128i r = _mm_setzero_si128();
    r = remap_word_lanes<4 * REG, 0>(r, load_word(pixels, 4 * REG), remap);
    r = remap_word_lanes<4 * REG + 1, 2>(r, load_word(pixels, 4 * REG + 1), remap);
    r = remap_word_lanes<4 * REG + 2, 4>(r, load_word(pixels, 4 * REG + 2), remap);
    return remap_word_lanes<4 * REG + 3, 6>(r, load_word(pixels, 4 * REG + 3), remap);
}

}  // namespace

}  // namespace varnel

#endif
