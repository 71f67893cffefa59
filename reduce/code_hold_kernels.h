// The time axis's inner loop on code frames: remap each pixel's code values,
// hold the pixel where it lies within the thresholds of the stored one in all
// three components, and write the result both in place and into the store
// slot. A plain kernel that compares the values the code values stand for,
// and two that read each code value's fate from a small table, one of them
// for SSE2, all three giving the same output bit for bit.
#pragma once

#include <cstdint>

#include "reduce/code_frames.h"

namespace varnel {

// For every code of a component: the code it is remapped to in bits 0-7, and
// the stored codes within the threshold of that code's value, which form one
// range since the values ascend: the lowest in bits 8-15, the highest in bits
// 16-23 (lowest above highest when there is none).
struct CODE_HOLD_TABLES {
    uint32_t y[CODE_COUNT];
    uint32_t cb[CODE_COUNT];
    uint32_t cr[CODE_COUNT];
};

void build_code_hold_tables(const CODE_REMAP& remap, const CODE_VALUES& values,
                            const REDUCE_SETTINGS& settings, CODE_HOLD_TABLES* tables);

// All return how many pixels were held.
int32_t hold_code_pixels_plain(CODE_PIXELS pixels, CODE_PIXELS out, CODE_PIXELS before, int32_t n,
                               const CODE_REMAP& remap, const CODE_VALUES& values,
                               const REDUCE_SETTINGS& settings);
int32_t hold_code_pixels_tabled(CODE_PIXELS pixels, CODE_PIXELS out, CODE_PIXELS before, int32_t n,
                                const CODE_HOLD_TABLES& tables);
#ifdef __SSE2__
int32_t hold_code_pixels_sse2(CODE_PIXELS pixels, CODE_PIXELS out, CODE_PIXELS before, int32_t n,
                              const CODE_HOLD_TABLES& tables);
#endif

inline int32_t hold_code_pixels(CODE_PIXELS pixels, CODE_PIXELS out, CODE_PIXELS before, int32_t n,
                                const CODE_HOLD_TABLES& tables) {
#ifdef __SSE2__
    return hold_code_pixels_sse2(pixels, out, before, n, tables);
#else
    return hold_code_pixels_tabled(pixels, out, before, n, tables);
#endif
}

// With no stored frame to hold against: remaps in place and stores.
void remap_code_pixels(CODE_PIXELS pixels, CODE_PIXELS out, int32_t n, const CODE_REMAP& remap);

}  // namespace varnel
