// Holding still areas steady: a pixel whose new value lies within the
// thresholds of the filter's own output for the frame before repeats it.
#pragma once

#include <cstdint>

#include "reduce/counting.h"
#include "reduce/remap.h"

namespace varnel {

// Remaps the n pixels taking part through `remap`, holds those close to the
// output stored for frame - 1 in the context's history (if either slot has
// it) and stores the result for `frame` in the other slot, band by band,
// each stretch handed to `hook` as filter_counted_frame() says. The history must
// have room for n pixels, and for their mask when there is one. Returns how
// many pixels were held.
int64_t apply_time_axis(REDUCE_CONTEXT* context, PIXEL_YC* pixels, const uint8_t* taking_part,
                        int32_t n, const REMAP_TABLES& remap, const REDUCE_SETTINGS& settings,
                        int32_t frame, const REMAP_HOOK& hook);

}  // namespace varnel
