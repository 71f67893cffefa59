// The time axis's inner loops: remap each pixel, hold it where it lies
// within the thresholds of the previous output in all three components, and
// write the result both in place and into the store slot. A plain kernel,
// and faster ones for SSE2 and AVX2 that must give the same output bit for
// bit; hold_still_pixels() takes the fastest the processor runs.
#pragma once

#include <cstdint>

#include "reduce/processor.h"
#include "reduce/reduce.h"
#include "reduce/remap.h"

namespace varnel {

// All return how many pixels were held.
int32_t hold_still_pixels_c(PIXEL_YC* pixels, PIXEL_YC* out, const PIXEL_YC* before, int32_t n,
                            const REMAP_TABLES& remap, const REDUCE_SETTINGS& settings);
#ifdef __SSE2__
int32_t hold_still_pixels_sse2(PIXEL_YC* pixels, PIXEL_YC* out, const PIXEL_YC* before, int32_t n,
                               const REMAP_TABLES& remap, const REDUCE_SETTINGS& settings);
// Only where cpu_has_avx2().
int32_t hold_still_pixels_avx2(PIXEL_YC* pixels, PIXEL_YC* out, const PIXEL_YC* before, int32_t n,
                               const REMAP_TABLES& remap, const REDUCE_SETTINGS& settings);
#endif

inline int32_t hold_still_pixels(PIXEL_YC* pixels, PIXEL_YC* out, const PIXEL_YC* before, int32_t n,
                                 const REMAP_TABLES& remap, const REDUCE_SETTINGS& settings) {
#ifdef __SSE2__
    if (cpu_has_avx2()) return hold_still_pixels_avx2(pixels, out, before, n, remap, settings);
    return hold_still_pixels_sse2(pixels, out, before, n, remap, settings);
#else
    return hold_still_pixels_c(pixels, out, before, n, remap, settings);
#endif
}

// The same with masks of the pixels taking part (either may be null: all took
// part): a pixel that does not take part is left as it is and stored so; one
// that does is held only where the stored pixel took part too.
int32_t hold_still_pixels_masked(PIXEL_YC* pixels, PIXEL_YC* out, const PIXEL_YC* before,
                                 const uint8_t* taking_part, const uint8_t* before_taking_part,
                                 int32_t n, const REMAP_TABLES& remap,
                                 const REDUCE_SETTINGS& settings);

}  // namespace varnel
