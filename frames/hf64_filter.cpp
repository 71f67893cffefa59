/*
 * Runs half-float frames through the shared converted-frame pass by handing it their two
 * conversions, to the core's scale and back; other arguments pass through unchanged.
 */
#include "frames/hf64_filter.h"

#include "frames/converted_frame.h"

namespace varnel {

bool reduce_hf64_frame(REDUCE_CONTEXT* context, const PIXEL_HF64* in, PIXEL_HF64* out, int32_t n,
                       const REDUCE_SETTINGS& settings, int32_t frame, YC48_WORK work,
                       REDUCE_STATS* stats) {
    return reduce_converted_frame<PIXEL_HF64>(context, {hf64_to_yc48, hf64_from_yc48}, in, out, n,
                                              settings, frame, work, stats);
}

}  // namespace varnel
