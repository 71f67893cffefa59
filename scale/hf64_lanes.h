// What the half-float kernels share on 256-bit registers: eight pixels'
// YC48 components in 32-bit elements, pixel k in element k, stored as and
// loaded from their 6-byte pixels. The F16C kernels work on these; the
// AVX-512 ones on two of them at a time.
//
// Only the kernels' translation units include this, and all of it lies in an
// anonymous namespace: they are built with other instructions, and no linker
// may take their copies for another unit's.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "reduce/reduce.h"

namespace varnel {
namespace {

// Eight pixels' YC48 components, pixel k in element k.
struct COMPONENTS {
    __m256i y, cb, cr;
};

// A byte shuffle for each 128-bit lane alike, made as the unit is compiled.
struct alignas(32) SHUFFLE {
    int8_t bytes[32];
};

// The shuffle that takes word from[k] of a lane to its word k, or 0 where
// from[k] is -1.
constexpr SHUFFLE words_from(const int (&from)[8]) {
    SHUFFLE s = {};
    for (int lane = 0; lane < 2; ++lane)
        for (int k = 0; k < 8; ++k) {
            s.bytes[16 * lane + 2 * k] = int8_t(from[k] < 0 ? -1 : 2 * from[k]);
            s.bytes[16 * lane + 2 * k + 1] = int8_t(from[k] < 0 ? -1 : 2 * from[k] + 1);
        }
    return s;
}

__m256i wide(const SHUFFLE& s) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(s.bytes));
}

__m128i narrow(const SHUFFLE& s) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(s.bytes));
}

// Of four pixels as packed words (y0-y3 and cb0-cb3; cr0-cr3), the 16 bytes
// of their first part and the 8 of their second.
constexpr SHUFFLE FIRST_Y_CB = words_from({0, 4, -1, 1, 5, -1, 2, 6});
constexpr SHUFFLE FIRST_CR = words_from({-1, -1, 0, -1, -1, 1, -1, -1});
constexpr SHUFFLE SECOND_Y_CB = words_from({-1, 3, 7, -1, -1, -1, -1, -1});
constexpr SHUFFLE SECOND_CR = words_from({2, -1, -1, 3, -1, -1, -1, -1});

// Each lane's four pixels interleaved into 24 bytes.
void store_pixels(const COMPONENTS& c, PIXEL_YC* out) {
    const __m256i y_cb = _mm256_packs_epi32(c.y, c.cb), cr = _mm256_packs_epi32(c.cr, c.cr);
    const __m256i first = _mm256_or_si256(_mm256_shuffle_epi8(y_cb, wide(FIRST_Y_CB)),
                                          _mm256_shuffle_epi8(cr, wide(FIRST_CR)));
    const __m256i second = _mm256_or_si256(_mm256_shuffle_epi8(y_cb, wide(SECOND_Y_CB)),
                                           _mm256_shuffle_epi8(cr, wide(SECOND_CR)));
    auto* bytes = reinterpret_cast<char*>(out);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm256_castsi256_si128(first));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + 16), _mm256_castsi256_si128(second));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 24), _mm256_extracti128_si256(first, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + 40), _mm256_extracti128_si256(second, 1));
}

// Of four pixels' 24 bytes, words 0-7 in the first 16 and 0-3 in the next 8,
// each component's four words.
constexpr SHUFFLE Y_OF_FIRST = words_from({0, 3, 6, -1, -1, -1, -1, -1});
constexpr SHUFFLE Y_OF_SECOND = words_from({-1, -1, -1, 1, -1, -1, -1, -1});
constexpr SHUFFLE CB_OF_FIRST = words_from({1, 4, 7, -1, -1, -1, -1, -1});
constexpr SHUFFLE CB_OF_SECOND = words_from({-1, -1, -1, 2, -1, -1, -1, -1});
constexpr SHUFFLE CR_OF_FIRST = words_from({2, 5, -1, -1, -1, -1, -1, -1});
constexpr SHUFFLE CR_OF_SECOND = words_from({-1, -1, 0, 3, -1, -1, -1, -1});

// Four pixels' one component as 32-bit values.
__m128i component_of_four(__m128i first, __m128i second, const SHUFFLE& from_first,
                          const SHUFFLE& from_second) {
    return _mm_cvtepi16_epi32(_mm_or_si128(_mm_shuffle_epi8(first, narrow(from_first)),
                                           _mm_shuffle_epi8(second, narrow(from_second))));
}

// Eight pixels' components from their 48 bytes.
COMPONENTS load_pixels(const PIXEL_YC* pixels) {
    const auto* bytes = reinterpret_cast<const char*>(pixels);
    __m128i y[2], cb[2], cr[2];
    for (int half = 0; half < 2; ++half) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 24 * half));
        const __m128i second =
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + 24 * half + 16));
        y[half] = component_of_four(first, second, Y_OF_FIRST, Y_OF_SECOND);
        cb[half] = component_of_four(first, second, CB_OF_FIRST, CB_OF_SECOND);
        cr[half] = component_of_four(first, second, CR_OF_FIRST, CR_OF_SECOND);
    }
    return {_mm256_set_m128i(y[1], y[0]), _mm256_set_m128i(cb[1], cb[0]),
            _mm256_set_m128i(cr[1], cr[0])};
}

}  // namespace
}  // namespace varnel
