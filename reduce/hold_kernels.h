// The time axis's inner loops: remap each pixel, hold it where it lies
// within the thresholds of the previous output in all three components, and
// write the result both in place and into the store slot. A plain kernel,
// and a faster one that must give the same output bit for bit.
#pragma once

#include <cstdint>

#include "reduce/reduce.h"
#include "reduce/remap.h"

namespace varnel {

// Both return how many pixels were held.
int32_t hold_still_pixels_c(PIXEL_YC* pixels, PIXEL_YC* out, const PIXEL_YC* before, int32_t n,
                            const REMAP_TABLES& remap, const REDUCE_SETTINGS& settings);
#ifdef __SSE2__
int32_t hold_still_pixels_sse2(PIXEL_YC* pixels, PIXEL_YC* out, const PIXEL_YC* before, int32_t n,
                               const REMAP_TABLES& remap, const REDUCE_SETTINGS& settings);

// The SSE2 kernel's count of held pixels from its four 32-bit lanes, each the
// negated number of 16-bit values held in it: a frame of up to INT32_MAX
// pixels keeps each lane within 32 bits, but not their sum.
inline int32_t held_from_lanes(const int32_t sums[4]) {
    return int32_t(-(int64_t(sums[0]) + sums[1] + sums[2] + sums[3]) / 3);
}
#endif

inline int32_t hold_still_pixels(PIXEL_YC* pixels, PIXEL_YC* out, const PIXEL_YC* before, int32_t n,
                                 const REMAP_TABLES& remap, const REDUCE_SETTINGS& settings) {
#ifdef __SSE2__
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
