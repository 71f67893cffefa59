/*
 * Filters one frame of 8-bit codes by counting them, merging the counts in the context, and then
 * either remapping the planes directly or running the time axis over each pixel.
 * make_coded_frames() must succeed first, because the filter calls rely on the shape, code values
 * and chroma buffers it leaves in CODED_FRAMES.
 */
#include "cli/coded_frames.h"

#include <cstring>
#include <new>

#include "scale/yc48_codes.h"

bool make_coded_frames(const varnel::PLANAR_FRAME& shape, CODED_FRAMES* frames) {
    // One byte per pixel for each chroma buffer, whatever the shape's subsampling: 1920x1080 takes
    // 2073600 bytes in each.
    const size_t n = size_t(shape.width) * shape.height;
    frames->shape = shape;
    varnel::yc48_code_values(&frames->values);
    frames->cb.reset(new (std::nothrow) uint8_t[n]);
    frames->cr.reset(new (std::nothrow) uint8_t[n]);
    return frames->cb && frames->cr;
}

bool filter_coded_frame(varnel::REDUCE_CONTEXT* context, CODED_FRAMES* frames, const uint8_t* in,
                        uint8_t* out, const varnel::REDUCE_SETTINGS& settings, int32_t frame,
                        varnel::REDUCE_STATS* stats) {
    varnel::CODE_COUNTS counts;
    varnel::count_frame_codes(in, frames->shape, &counts);
    return filter_counted_frame(context, frames, counts, in, out, settings, frame, stats);
}

bool filter_counted_frame(varnel::REDUCE_CONTEXT* context, CODED_FRAMES* frames,
                          const varnel::CODE_COUNTS& counts, const uint8_t* in, uint8_t* out,
                          const varnel::REDUCE_SETTINGS& settings, int32_t frame,
                          varnel::REDUCE_STATS* stats) {
    const varnel::PLANAR_FRAME& shape = frames->shape;
    const int32_t n = shape.width * shape.height;
    // Reserved before the merge, so a failure here leaves out and stats untouched.
    if (!varnel::reserve_coded_context(context, n, frames->values, settings.time_axis))
        return false;
    varnel::REDUCE_STATS seen;
    const varnel::CODE_REMAP* remap = varnel::merge_coded_values(context, counts, settings, &seen);
    seen.pixels_held = 0;
    if (!settings.time_axis) {
        varnel::remap_frame_codes(in, shape, *remap, out);
    } else {
        // The luma is held in place in the output, the chroma pixel by pixel
        // beside it.
        std::memcpy(out, in, size_t(n));
        // Up to here out has only its first n bytes, the luma. The chroma reaches it in the
        // gather, which must therefore follow the time axis.
        varnel::spread_chroma_codes(in, shape, frames->cb.get(), frames->cr.get());
        const varnel::CODED_PIXELS pixels = {out, frames->cb.get(), frames->cr.get()};
        seen.pixels_held = varnel::apply_coded_time_axis(context, pixels, n, settings, frame);
        varnel::gather_chroma_codes(frames->cb.get(), frames->cr.get(), shape, out);
    }
    *stats = seen;
    return true;
}
