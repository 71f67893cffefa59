#include "frames/rgba8_filter.h"

#include <algorithm>

#include "reduce/counting.h"

namespace varnel {

namespace {

// Counting bands convert their pixels in stretches of this many, each
// counted while it is still in cache.
constexpr int32_t COUNT_STRETCH = REMAP_STRETCH;

// One frame's way through the core and back.
struct RGBA_PASS {
    REDUCE_CONTEXT* context;
    const PIXEL_RGBA* in;
    PIXEL_RGBA* out;
    int32_t n;
    int bands;  // counting bands
    RGBA_WORK work;
    bool band_opaque[MAX_BANDS];
};

// A counting band: its pixels to the core's scale with their mask, stretch by
// stretch, each counted right after; an opaque stretch counts with no mask.
void convert_and_count(void* w, int band) {
    RGBA_PASS& pass = *static_cast<RGBA_PASS*>(w);
    const int32_t begin = band_begin(pass.n, pass.bands, band),
                  end = band_begin(pass.n, pass.bands, band + 1);
    COUNT_TABLE* counts = take_count_table(pass.context);
    bool opaque = true;
    for (int32_t from = begin; from < end; from += COUNT_STRETCH) {
        const int32_t length = std::min(COUNT_STRETCH, end - from);
        PIXEL_YC* pixels = pass.work.pixels + from;
        uint8_t* taking_part = pass.work.taking_part + from;
        const bool stretch_opaque = rgba_to_yc48(pass.in + from, length, pixels, taking_part);
        count_values(pixels, stretch_opaque ? nullptr : taking_part, length, counts);
        opaque &= stretch_opaque;
    }
    give_back_count_table(pass.context, counts);
    pass.band_opaque[band] = opaque;
}

// Remapped (held and stored) pixels back to RGBA while they are in cache.
void convert_back(void* w, int32_t begin, int32_t end) {
    const RGBA_PASS& pass = *static_cast<const RGBA_PASS*>(w);
    rgba_from_yc48(pass.work.pixels + begin, pass.in + begin, end - begin, pass.out + begin);
}

}  // namespace

bool reduce_rgba_frame(REDUCE_CONTEXT* context, const PIXEL_RGBA* in, PIXEL_RGBA* out, int32_t n,
                       const REDUCE_SETTINGS& settings, int32_t frame, RGBA_WORK work,
                       REDUCE_STATS* stats) {
    if (n <= 0) return true;
    if (!reserve_context(context, n, false, false)) return false;
    RGBA_PASS pass = {context, in, out, n, context_count_bands(context, n), work, {}};
    run_pieces(context, pass.bands, convert_and_count, &pass);

    // An opaque frame, the usual one, goes without a mask: the same, since a
    // frame stored without one took part throughout.
    const bool opaque = std::all_of(pass.band_opaque, pass.band_opaque + pass.bands,
                                    [](bool band_opaque) { return band_opaque; });
    filter_counted_frame(context, work.pixels, opaque ? nullptr : work.taking_part, n, settings,
                         frame, {convert_back, &pass}, stats);
    return true;
}

}  // namespace varnel
