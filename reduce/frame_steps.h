// The steps of reduce_frame() one by one, and a fixed number of bands, for
// the core's own tests: no front end takes them.
#pragma once

#include <cstdint>

#include "reduce/counting.h"

namespace varnel {

// A fixed number of bands (1 to MAX_BANDS) instead of the frame size's
// choice, or 0 for that choice again; the output is the same bytes for any
// number.
void set_reduce_bands(REDUCE_CONTEXT* context, int bands);

// From the context's value counts, those of every band summed, to the
// frame's remapping.
void merge_values(REDUCE_CONTEXT* context, const REDUCE_SETTINGS& settings, REDUCE_STATS* stats);

// Remaps the pixels taking part as merged and, with settings.time_axis,
// holds and stores them as reduce_frame() does. The context must have been
// reserved for n pixels, and for the time axis and the mask if this call has
// them. Returns how many were held.
int64_t apply_remap(REDUCE_CONTEXT* context, PIXEL_YC* pixels, const uint8_t* taking_part,
                    int32_t n, const REDUCE_SETTINGS& settings, int32_t frame);

}  // namespace varnel
