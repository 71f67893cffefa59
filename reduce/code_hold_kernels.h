// The time axis's inner loop on code frames: remap each pixel's code values,
// hold the pixel where it lies within the thresholds of the stored one in all
// three components, and write the result both in place and into the store
// slot. Its kernels read each code value's fate from small tables: a plain
// one, one for SSE2 and one for AVX-512 VBMI, which looks the codes up in
// registers, in one table (reduce/kernel_table.h), all giving bit for bit
// the output of a loop that compares the values the codes stand for.
#pragma once

#include <cstdint>

#include "reduce/code_frames.h"
#include "reduce/kernel_table.h"

namespace varnel {

// For every code of a component: the code it is remapped to in bits 0-7, and
// the stored codes within the threshold of that code's value, which form one
// range since the values ascend: the lowest in bits 8-15, the highest in bits
// 16-23 (lowest above highest when there is none).
//
// For the kernels that look up a register of codes at once, planes of bytes
// small enough to stay in registers: for every code of a component, the code
// it is remapped to, and the lowest code whose value lies within the
// threshold of its own. Closeness goes both ways and the values ascend, so a
// stored code is close to a fresh one where the lower of the two is at least
// the lowest code close to the higher; with a threshold of 0 or less no code
// is close to any, not even to itself, and no pixel is held.
struct CODE_HOLD_PLANES {
    uint8_t fresh[CODE_COUNT];
    uint8_t lowest_close[CODE_COUNT];
};

struct CODE_HOLD_TABLES {
    uint32_t y[CODE_COUNT];
    uint32_t cb[CODE_COUNT];
    uint32_t cr[CODE_COUNT];
    CODE_HOLD_PLANES planes[3];  // y, cb, cr
    bool none_held;              // some threshold is 0 or less
};

// Once a frame, before its bands are held.
void build_code_hold_tables(const CODE_REMAP& remap, const CODE_VALUES& values,
                            const REDUCE_SETTINGS& settings, CODE_HOLD_TABLES* tables);

// All return how many pixels were held. The loop over the values, which the
// kernels are held to:
int32_t hold_code_pixels_by_values(CODE_PIXELS pixels, CODE_PIXELS out, CODE_PIXELS before,
                                   int32_t n, const CODE_REMAP& remap, const CODE_VALUES& values,
                                   const REDUCE_SETTINGS& settings);
int32_t hold_code_pixels_plain(CODE_PIXELS pixels, CODE_PIXELS out, CODE_PIXELS before, int32_t n,
                               const CODE_HOLD_TABLES& tables);
#ifdef __SSE2__
int32_t hold_code_pixels_sse2(CODE_PIXELS pixels, CODE_PIXELS out, CODE_PIXELS before, int32_t n,
                              const CODE_HOLD_TABLES& tables);
int32_t hold_code_pixels_avx512_vbmi(CODE_PIXELS pixels, CODE_PIXELS out, CODE_PIXELS before,
                                     int32_t n, const CODE_HOLD_TABLES& tables);
#endif

struct CODE_HOLD_KERNEL {
    KERNEL_KIND kind;
    int32_t (*hold)(CODE_PIXELS pixels, CODE_PIXELS out, CODE_PIXELS before, int32_t n,
                    const CODE_HOLD_TABLES& tables);
};

inline constexpr CODE_HOLD_KERNEL CODE_HOLD_KERNELS[] = {
    {KERNEL_KIND::PLAIN, hold_code_pixels_plain},
#ifdef __SSE2__
    {KERNEL_KIND::SSE2, hold_code_pixels_sse2},
    {KERNEL_KIND::AVX512_VBMI, hold_code_pixels_avx512_vbmi},
#endif
};

// The fastest kernel this processor runs.
int32_t hold_code_pixels(CODE_PIXELS pixels, CODE_PIXELS out, CODE_PIXELS before, int32_t n,
                         const CODE_HOLD_TABLES& tables);

// With no stored frame to hold against: remaps in place and stores.
void remap_code_pixels(CODE_PIXELS pixels, CODE_PIXELS out, int32_t n, const CODE_REMAP& remap);

}  // namespace varnel
