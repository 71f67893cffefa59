#include "frames/rgba8_filter.h"

#include "frames/converted_frame.h"

namespace varnel {

bool reduce_rgba_frame(REDUCE_CONTEXT* context, const PIXEL_RGBA* in, PIXEL_RGBA* out, int32_t n,
                       const REDUCE_SETTINGS& settings, int32_t frame, YC48_WORK work,
                       REDUCE_STATS* stats) {
    // A pixel's own alpha says what it keeps.
    const auto back = [](const PIXEL_YC* pixels, const PIXEL_YC*, const uint8_t*,
                         const PIXEL_RGBA* source, int32_t count,
                         PIXEL_RGBA* to) { rgba_from_yc48(pixels, source, count, to); };
    return reduce_converted_frame<PIXEL_RGBA>(context, {rgba_to_yc48, back}, in, out, n, settings,
                                              frame, work, stats);
}

}  // namespace varnel
