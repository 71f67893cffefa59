// Frames of the successor host's own half-float pixels through the core, as
// RGBA frames go (frames/converted_frame.h): the pixels the filter leaves on
// the value they had keep their bits.
#pragma once

#include <cstdint>

#include "frames/yc48_work.h"
#include "reduce/reduce.h"
#include "scale/hf64.h"

namespace varnel {

// Filters the n pixels of `in` into `out` (which may be `in`) as
// reduce_rgba_frame() does; `work` has room for the remapped values too.
bool reduce_hf64_frame(REDUCE_CONTEXT* context, const PIXEL_HF64* in, PIXEL_HF64* out, int32_t n,
                       const REDUCE_SETTINGS& settings, int32_t frame, YC48_WORK work,
                       REDUCE_STATS* stats = nullptr);

}  // namespace varnel
