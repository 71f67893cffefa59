// RGBA frames through the core, as both RGBA hosts hand them over: to the
// core's scale with the mask of the pixels taking part, filtered, and back,
// in the core's bands (frames/converted_frame.h).
#pragma once

#include <cstdint>

#include "frames/yc48_work.h"
#include "reduce/reduce.h"
#include "scale/rgba8.h"

namespace varnel {

// Filters the n pixels of `in` into `out` (which may be `in`) as reduce_frame()
// does, through `work`, which has room for n pixels, and says in `stats` (when
// not null) what the pass saw, among it a time axis lost for want of memory.
// False, with `out` untouched, when the core cannot get the tables of its pass.
bool reduce_rgba_frame(REDUCE_CONTEXT* context, const PIXEL_RGBA* in, PIXEL_RGBA* out, int32_t n,
                       const REDUCE_SETTINGS& settings, int32_t frame, YC48_WORK work,
                       REDUCE_STATS* stats = nullptr);

}  // namespace varnel
