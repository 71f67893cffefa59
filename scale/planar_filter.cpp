/*
 * Filters planar frames by one of two paths, fixed when the filter is prepared. The general path
 * turns a frame into YC48 pixels, reduces them in place and writes them back as planes. The
 * code-value path counts the frame's codes, merges the counts into a remap and sends the planes
 * through it or, with the time axis, holds them pixel by pixel. Filter and input buffers are
 * prepared first; then each frame's planes are filled, taken in and filtered, in that order, since
 * filtering reads the pixels or counts left by the taking in.
 */
#include "scale/planar_filter.h"

#include <cstring>
#include <new>

#include "scale/yc48_codes.h"

namespace varnel {

namespace {

// The core's tables of a frame's pass, under 2 MiB whatever the frame's size,
// with those of code frames and room to spare.
constexpr uint64_t CORE_TABLES_BYTES = 3 << 20;

template <typename T>
std::unique_ptr<T[]> allocate(size_t n) {
    // A failed allocation gives null instead of throwing, so callers must test the pointer. Bytes
    // come uninitialised.
    return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

int32_t pixel_count(const PLANAR_FRAME& shape) {
    return shape.width * shape.height;
}

size_t frame_bytes(const PLANAR_FRAME& shape) {
    const size_t chroma =
        shape.layout.mono ? 0 : size_t(chroma_width(shape)) * size_t(chroma_height(shape));
    // At depth 8, 1920 x 1080 luma with two 960 x 540 chroma planes takes 2073600 + 2 * 518400 =
    // 3110400 bytes; above 8 bits each sample takes two, so 6220800.
    return (size_t(pixel_count(shape)) + 2 * chroma) * (shape.layout.depth > 8 ? 2 : 1);
}

bool prepare_general_path(PLANAR_FILTER* filter) {
    filter->tables.reset(new (std::nothrow) YC48_TABLES);
    if (!filter->tables ||
        !reserve_context(filter->context.get(), pixel_count(filter->shape), false, false))
        return false;
    build_yc48_tables(filter->shape.layout.depth, filter->tables.get());
    return true;
}

bool prepare_code_value_path(PLANAR_FILTER* filter) {
    const int32_t n = pixel_count(filter->shape);
    yc48_code_values(&filter->values);
    filter->cb = allocate<uint8_t>(size_t(n));
    filter->cr = allocate<uint8_t>(size_t(n));
    // Room for the time axis is not asked for yet; filter_in_code_values() reserves again for each
    // frame with that frame's own setting.
    return filter->cb && filter->cr &&
           reserve_code_context(filter->context.get(), n, filter->values, false) == CODE_ROOM::ALL;
}

bool filter_in_general_path(PLANAR_FILTER* filter, PLANAR_FRAME_IN* frame_in, uint8_t* planes_out,
                            const REDUCE_SETTINGS& settings, int32_t frame, REDUCE_STATS* stats) {
    // The result is kept rather than returned at once, so the planes are written even when the
    // reduction fails.
    const bool done = reduce_frame(filter->context.get(), frame_in->pixels.get(), nullptr,
                                   pixel_count(filter->shape), settings, frame, stats);
    frame_from_yc48(frame_in->pixels.get(), filter->shape, *filter->tables, planes_out);
    return done;
}

bool filter_in_code_values(PLANAR_FILTER* filter, const PLANAR_FRAME_IN& frame_in,
                           uint8_t* planes_out, const REDUCE_SETTINGS& settings, int32_t frame,
                           REDUCE_STATS* stats) {
    const PLANAR_FRAME& shape = filter->shape;
    const int32_t n = pixel_count(shape);
    REDUCE_CONTEXT* context = filter->context.get();
    const CODE_ROOM room = reserve_code_context(context, n, filter->values, settings.time_axis);
    if (room == CODE_ROOM::NONE) return false;
    // Without its history, the frame is filtered without the hold, as
    // reduce_frame() does on the general path.
    const bool time_axis = settings.time_axis && room == CODE_ROOM::ALL;
    // Gathered locally, so that a call returning false leaves the caller's stats untouched.
    REDUCE_STATS seen;
    const CODE_REMAP* remap = merge_code_values(context, frame_in.counts, settings, &seen);
    seen.pixels_held = 0;
    seen.time_axis_lost = settings.time_axis && !time_axis;
    const uint8_t* in = frame_in.planes.get();
    if (!time_axis) {
        remap_frame_codes(in, shape, *remap, planes_out);
    } else {
        // The luma is held in place in the output, the chroma pixel by pixel
        // beside it.
        std::memcpy(planes_out, in, size_t(n));
        spread_chroma_codes(in, shape, filter->cb.get(), filter->cr.get());
        // The luma plane comes first in the output, a byte a pixel, so its start serves as the
        // luma array.
        const CODE_PIXELS pixels = {planes_out, filter->cb.get(), filter->cr.get()};
        seen.pixels_held = apply_code_time_axis(context, pixels, n, settings, frame);
        gather_chroma_codes(filter->cb.get(), filter->cr.get(), shape, planes_out);
    }
    *stats = seen;
    return true;
}

}  // namespace

PLANAR_MEMORY planar_memory(const PLANAR_FRAME& shape, PLANAR_PATH path) {
    const uint64_t n = uint64_t(pixel_count(shape));
    if (path == PLANAR_PATH::CODE_VALUES)  // Cb and Cr beside each pixel; three planes a slot
        return {CORE_TABLES_BYTES + 2 * n, frame_bytes(shape), 2 * 3 * n};
    // The second figure matches what prepare_frame_in() allocates. The third, at 6 bytes a
    // PIXEL_YC, is 12 bytes a pixel against 6 on the code-value path.
    return {CORE_TABLES_BYTES + sizeof(YC48_TABLES), frame_bytes(shape) + n * sizeof(PIXEL_YC),
            2 * n * sizeof(PIXEL_YC)};
}

bool prepare_planar_filter(const PLANAR_FRAME& shape, PLANAR_PATH path, PLANAR_FILTER* filter) {
    // Shape and path are set first because the helpers size everything from them. The context is
    // used here, not created.
    filter->shape = shape;
    filter->path = path;
    return path == PLANAR_PATH::CODE_VALUES ? prepare_code_value_path(filter)
                                            : prepare_general_path(filter);
}

bool prepare_frame_in(const PLANAR_FILTER& filter, PLANAR_FRAME_IN* frame_in) {
    frame_in->planes = allocate<uint8_t>(frame_bytes(filter.shape));
    if (filter.path == PLANAR_PATH::GENERAL)
        frame_in->pixels = allocate<PIXEL_YC>(size_t(pixel_count(filter.shape)));
    // The pixels stay null on the code-value path, so they count as a failure only on the general
    // one.
    return frame_in->planes && (filter.path != PLANAR_PATH::GENERAL || frame_in->pixels);
}

void take_frame_in(const PLANAR_FILTER& filter, PLANAR_FRAME_IN* frame_in) {
    if (filter.path == PLANAR_PATH::CODE_VALUES)
        count_frame_codes(frame_in->planes.get(), filter.shape, &frame_in->counts);
    else
        frame_to_yc48(frame_in->planes.get(), filter.shape, *filter.tables, frame_in->pixels.get());
}

// On the general path this overwrites the frame's pixels, so take_frame_in() must run again before
// the same frame is filtered anew.
bool filter_planar_frame(PLANAR_FILTER* filter, PLANAR_FRAME_IN* frame_in, uint8_t* planes_out,
                         const REDUCE_SETTINGS& settings, int32_t frame, REDUCE_STATS* stats) {
    if (filter->path == PLANAR_PATH::CODE_VALUES)
        return filter_in_code_values(filter, *frame_in, planes_out, settings, frame, stats);
    return filter_in_general_path(filter, frame_in, planes_out, settings, frame, stats);
}

}  // namespace varnel
