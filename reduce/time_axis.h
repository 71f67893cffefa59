// Holding still areas steady: a pixel whose new value lies within the
// thresholds of the filter's own output for the frame before repeats it.
#pragma once

#include <cstdint>

#include "reduce/history.h"
#include "reduce/reduce.h"
#include "reduce/remap.h"

namespace varnel {

// Remaps the n pixels taking part through `remap`, holds those close to the
// output stored for frame - 1 (if either slot has it) and stores the result
// for `frame` in the other slot. The history must have room for n pixels, and
// for their mask when there is one. Returns how many pixels were held.
int32_t apply_time_axis(PIXEL_YC* pixels, const uint8_t* taking_part, int32_t n,
                        const REMAP_TABLES& remap, const REDUCE_SETTINGS& settings, int32_t frame,
                        TIME_AXIS_HISTORY* history);

}  // namespace varnel
