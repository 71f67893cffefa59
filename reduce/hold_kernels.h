// The time axis's inner loops: remap each pixel, hold it where it lies
// within the thresholds of the previous output in all three components, and
// write the result into the store slot and, `in_place`, over the pixel. A plain kernel,
// and faster ones for SSE2 and AVX2 that must give the same output bit for
// bit, in one table (reduce/kernel_table.h).
#pragma once

#include <cstdint>

#include "reduce/kernel_table.h"
#include "reduce/reduce.h"
#include "reduce/remap.h"

namespace varnel {

// All return how many pixels were held.
int32_t hold_still_pixels_plain(PIXEL_YC* pixels, PIXEL_YC* out, const PIXEL_YC* before, int32_t n,
                                const REMAP_TABLES& remap, const REDUCE_SETTINGS& settings,
                                bool in_place);
#ifdef __SSE2__
int32_t hold_still_pixels_sse2(PIXEL_YC* pixels, PIXEL_YC* out, const PIXEL_YC* before, int32_t n,
                               const REMAP_TABLES& remap, const REDUCE_SETTINGS& settings,
                               bool in_place);
int32_t hold_still_pixels_avx2(PIXEL_YC* pixels, PIXEL_YC* out, const PIXEL_YC* before, int32_t n,
                               const REMAP_TABLES& remap, const REDUCE_SETTINGS& settings,
                               bool in_place);
#endif

struct HOLD_KERNEL {
    KERNEL_KIND kind;
    int32_t (*hold)(PIXEL_YC* pixels, PIXEL_YC* out, const PIXEL_YC* before, int32_t n,
                    const REMAP_TABLES& remap, const REDUCE_SETTINGS& settings, bool in_place);
};

inline constexpr HOLD_KERNEL HOLD_KERNELS[] = {
    {KERNEL_KIND::PLAIN, hold_still_pixels_plain},
#ifdef __SSE2__
    {KERNEL_KIND::SSE2, hold_still_pixels_sse2},
    {KERNEL_KIND::AVX2, hold_still_pixels_avx2},
#endif
};

// The fastest kernel this processor runs.
int32_t hold_still_pixels(PIXEL_YC* pixels, PIXEL_YC* out, const PIXEL_YC* before, int32_t n,
                          const REMAP_TABLES& remap, const REDUCE_SETTINGS& settings,
                          bool in_place);

// The same with masks of the pixels taking part (either may be null: all took
// part): a pixel that does not take part is left as it is and stored so; one
// that does is held only where the stored pixel took part too.
int32_t hold_still_pixels_masked(PIXEL_YC* pixels, PIXEL_YC* out, const PIXEL_YC* before,
                                 const uint8_t* taking_part, const uint8_t* before_taking_part,
                                 int32_t n, const REMAP_TABLES& remap,
                                 const REDUCE_SETTINGS& settings, bool in_place);

}  // namespace varnel
