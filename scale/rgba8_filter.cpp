#include "scale/rgba8_filter.h"

namespace varnel {

bool reduce_rgba_frame(REDUCE_CONTEXT* context, const PIXEL_RGBA* in, PIXEL_RGBA* out, int32_t n,
                       const REDUCE_SETTINGS& settings, int32_t frame, RGBA_WORK work,
                       REDUCE_STATS* stats) {
    // An opaque frame, the usual one, goes without a mask: the same, since a
    // frame stored without one took part throughout.
    const bool opaque = rgba_to_yc48(in, n, work.pixels, work.taking_part);
    const uint8_t* taking_part = opaque ? nullptr : work.taking_part;
    if (!reduce_frame(context, work.pixels, taking_part, n, settings, frame, stats)) return false;
    rgba_from_yc48(work.pixels, in, n, out);
    return true;
}

}  // namespace varnel
