#include "frames/planar_filter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "reduce/code_frames.h"
#include "reduce/counting.h"
#include "scale/yc48_codes.h"

namespace varnel {

namespace {

// Room to spare beyond what the core's context reserves.
constexpr uint64_t SPARE_ROOM = 1 << 20;

int32_t pixel_count(const PLANAR_FRAME& shape) {
    return shape.width * shape.height;
}

// The time axis holds a band of a code frame a few rows at a time, about
// HELD_AT_ONCE pixels in whole chroma blocks, each pixel's chroma spread into
// room of the band's own, where it stays in the cache from the spread
// through the hold to the gather.
constexpr int HELD_AT_ONCE = 8192;

int rows_held_at_once(const PLANAR_FRAME& shape) {
    const int block = 1 << shape.layout.chroma_shift_y;
    const int blocks = int(std::max<int64_t>(1, HELD_AT_ONCE / (int64_t(block) * shape.width)));
    return std::min(blocks * block, shape.height);
}

// Band i's room begins at row min(i * rows_held_at_once(), the band's first
// row), which leaves each band's room clear of the next one's: the rooms of
// all bands come to no more than MAX_BANDS times the rows held at once, nor
// than the frame's height.
int rows_of_chroma_room(const PLANAR_FRAME& shape) {
    return std::min(MAX_BANDS * rows_held_at_once(shape), shape.height);
}

size_t chroma_room_bytes(const PLANAR_FRAME& shape) {
    return 2 * size_t(rows_of_chroma_room(shape)) * size_t(shape.width);
}

void add_code_counts(const CODE_COUNTS& band, CODE_COUNTS* total) {
    for (int code = 0; code < CODE_COUNT; ++code) {
        total->y[code] += band.y[code];
        total->cb[code] += band.cb[code];
        total->cr[code] += band.cr[code];
    }
}

size_t frame_bytes(const PLANAR_FRAME& shape) {
    const size_t chroma =
        shape.layout.mono ? 0 : size_t(chroma_width(shape)) * size_t(chroma_height(shape));
    return (size_t(pixel_count(shape)) + 2 * chroma) * (shape.layout.depth > 8 ? 2 : 1);
}

// band(index, rows) for bands of the frame's rows, as many as the core splits
// its pixels into, through the context's executor; each begins on the top
// row of a chroma block, so that it owns the chroma rows of its blocks.
// Returns how many bands there were.
template <class BAND>
int for_each_row_band(const PLANAR_FILTER& filter, BAND& band) {
    const REDUCE_CONTEXT* context = filter.context.get();
    struct WORK {
        BAND* band;
        int height;
        int bands;
        int grain;
    } work = {&band, filter.shape.height, reduce_band_count(context, pixel_count(filter.shape)),
              1 << filter.shape.layout.chroma_shift_y};
    run_pieces(
        context, work.bands,
        [](void* w, int i) {
            const WORK& work = *static_cast<const WORK*>(w);
            (*work.band)(i, ROWS{band_begin(work.height, work.bands, i, work.grain),
                                 band_begin(work.height, work.bands, i + 1, work.grain)});
        },
        &work);
    return work.bands;
}

int32_t first_pixel(const PLANAR_FRAME& shape, ROWS rows) {
    return rows.begin * shape.width;
}

int32_t end_pixel(const PLANAR_FRAME& shape, ROWS rows) {
    return rows.end * shape.width;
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
    yc48_code_values(&filter->values);
    filter->chroma = heap_array<uint8_t>(chroma_room_bytes(filter->shape));
    return filter->chroma && reserve_code_context(filter->context.get(), pixel_count(filter->shape),
                                                  filter->values, false) == CODE_ROOM::ALL;
}

bool filter_in_general_path(PLANAR_FILTER* filter, PLANAR_FRAME_IN* frame_in, uint8_t* planes_out,
                            const REDUCE_SETTINGS& settings, int32_t frame, REDUCE_STATS* stats) {
    const bool done = reduce_frame(filter->context.get(), frame_in->pixels.get(), nullptr,
                                   pixel_count(filter->shape), settings, frame, stats);
    auto band = [&](int, ROWS rows) {
        frame_from_yc48(frame_in->pixels.get(), filter->shape, *filter->tables, rows, planes_out);
    };
    for_each_row_band(*filter, band);
    return done;
}

// The time axis on a code frame, band by band and a few rows at a time: the
// luma held in place in the output, the chroma pixel by pixel beside it in
// the band's room, then gathered into its planes.
int64_t hold_code_frame(PLANAR_FILTER* filter, const uint8_t* in, uint8_t* planes_out,
                        const REDUCE_SETTINGS& settings, int32_t frame) {
    const PLANAR_FRAME& shape = filter->shape;
    const CODE_TIME_AXIS pass = begin_code_time_axis(filter->context.get(), settings, frame);
    const int at_once = rows_held_at_once(shape);
    uint8_t* const cb_room = filter->chroma.get();
    uint8_t* const cr_room = cb_room + chroma_room_bytes(shape) / 2;
    int32_t held[MAX_BANDS];
    auto band = [&](int i, ROWS rows) {
        const size_t room = size_t(std::min(i * at_once, rows.begin)) * size_t(shape.width);
        held[i] = 0;
        for (ROWS part = {rows.begin, rows.begin}; part.begin < rows.end; part.begin = part.end) {
            part.end = std::min(part.begin + at_once, rows.end);
            const int32_t begin = first_pixel(shape, part), end = end_pixel(shape, part);
            const CODE_PIXELS pixels = {planes_out + begin, cb_room + room, cr_room + room};
            std::memcpy(pixels.y, in + begin, size_t(end - begin));
            spread_chroma_codes(in, shape, part, pixels.cb, pixels.cr);
            held[i] += hold_code_band(pass, pixels, begin, end);
            gather_chroma_codes(pixels.cb, pixels.cr, shape, part, planes_out);
        }
    };
    const int bands = for_each_row_band(*filter, band);
    end_code_time_axis(pass);
    int64_t total = 0;
    for (int i = 0; i < bands; ++i)
        total += held[i];
    return total;
}

bool filter_in_code_values(PLANAR_FILTER* filter, const PLANAR_FRAME_IN& frame_in,
                           uint8_t* planes_out, const REDUCE_SETTINGS& settings, int32_t frame,
                           REDUCE_STATS* stats) {
    const PLANAR_FRAME& shape = filter->shape;
    REDUCE_CONTEXT* context = filter->context.get();
    const CODE_ROOM room =
        reserve_code_context(context, pixel_count(shape), filter->values, settings.time_axis);
    if (room == CODE_ROOM::NONE) return false;
    // Without its history, the frame is filtered without the hold, as
    // reduce_frame() does on the general path.
    const bool time_axis = settings.time_axis && room == CODE_ROOM::ALL;
    REDUCE_STATS seen;
    const CODE_REMAP* remap = merge_code_values(context, frame_in.counts, settings, &seen);
    seen.pixels_held = 0;
    seen.time_axis_lost = settings.time_axis && !time_axis;
    const uint8_t* in = frame_in.planes.get();
    if (!time_axis) {
        auto band = [&](int, ROWS rows) { remap_frame_codes(in, shape, *remap, rows, planes_out); };
        for_each_row_band(*filter, band);
    } else {
        seen.pixels_held = hold_code_frame(filter, in, planes_out, settings, frame);
    }
    *stats = seen;
    return true;
}

}  // namespace

PLANAR_MEMORY planar_memory(const PLANAR_FRAME& shape, PLANAR_PATH path,
                            const REDUCE_CONTEXT& context) {
    const uint64_t n = uint64_t(pixel_count(shape));
    if (path == PLANAR_PATH::CODE_VALUES) {  // the bands' chroma room; three planes a slot
        const uint64_t core = reserved_code_context_bytes(&context, pixel_count(shape));
        return {core + SPARE_ROOM + chroma_room_bytes(shape),
                frame_bytes(shape) + MAX_BANDS * sizeof(CODE_COUNTS), 2 * 3 * n};
    }
    const uint64_t core = reserved_context_bytes(&context, pixel_count(shape), false, false);
    return {core + SPARE_ROOM + sizeof(YC48_TABLES), frame_bytes(shape) + n * sizeof(PIXEL_YC),
            2 * n * sizeof(PIXEL_YC)};
}

bool prepare_planar_filter(const PLANAR_FRAME& shape, PLANAR_PATH path, PLANAR_FILTER* filter) {
    filter->shape = shape;
    filter->path = path;
    return path == PLANAR_PATH::CODE_VALUES ? prepare_code_value_path(filter)
                                            : prepare_general_path(filter);
}

bool prepare_frame_in(const PLANAR_FILTER& filter, PLANAR_FRAME_IN* frame_in) {
    frame_in->planes = heap_array<uint8_t>(frame_bytes(filter.shape));
    if (filter.path == PLANAR_PATH::GENERAL) {
        frame_in->pixels = heap_array<PIXEL_YC>(size_t(pixel_count(filter.shape)));
        return frame_in->planes && frame_in->pixels;
    }
    frame_in->band_counts = heap_array<CODE_COUNTS>(MAX_BANDS);
    return frame_in->planes && frame_in->band_counts;
}

void take_frame_in(const PLANAR_FILTER& filter, PLANAR_FRAME_IN* frame_in) {
    const uint8_t* planes = frame_in->planes.get();
    if (filter.path == PLANAR_PATH::GENERAL) {
        auto band = [&](int, ROWS rows) {
            frame_to_yc48(planes, filter.shape, *filter.tables, rows, frame_in->pixels.get());
        };
        for_each_row_band(filter, band);
        return;
    }
    CODE_COUNTS* band_counts = frame_in->band_counts.get();
    auto band = [&](int i, ROWS rows) {
        count_frame_codes(planes, filter.shape, rows, &band_counts[i]);
    };
    const int bands = for_each_row_band(filter, band);
    frame_in->counts = band_counts[0];
    for (int i = 1; i < bands; ++i)
        add_code_counts(band_counts[i], &frame_in->counts);
}

bool filter_planar_frame(PLANAR_FILTER* filter, PLANAR_FRAME_IN* frame_in, uint8_t* planes_out,
                         const REDUCE_SETTINGS& settings, int32_t frame, REDUCE_STATS* stats) {
    if (filter->path == PLANAR_PATH::CODE_VALUES)
        return filter_in_code_values(filter, *frame_in, planes_out, settings, frame, stats);
    return filter_in_general_path(filter, frame_in, planes_out, settings, frame, stats);
}

}  // namespace varnel
