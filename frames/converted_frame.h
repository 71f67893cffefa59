// The way of a frame of a host's own pixels through the core, for the frame
// drivers of each kind of pixel: to the core's scale with the mask of the
// pixels taking part, filtered, and back, in the core's bands. Each counting
// band converts its pixels and counts them a stretch at a time while they
// are in cache, so the frame is read once for both; after the merge each
// stretch is remapped (held and stored) and at once converted back, so the
// result is written once.
#pragma once

#include <algorithm>
#include <cstdint>

#include "frames/yc48_work.h"
#include "reduce/counting.h"

namespace varnel {

// A kind of pixel's conversions, both ways: to(in, n, pixels, taking_part)
// returns whether every pixel takes part; back(pixels, before, taking_part,
// source, n, out), `before` the values the pixels had before the filter when
// the work keeps them (with room for the remapped ones), else null.
template <class PIXEL>
struct CONVERSIONS {
    bool (*to)(const PIXEL* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part);
    void (*back)(const PIXEL_YC* pixels, const PIXEL_YC* before, const uint8_t* taking_part,
                 const PIXEL* source, int32_t n, PIXEL* out);
};

namespace converted_frame {

// Counting bands convert their pixels in stretches of this many, each
// counted while it is still in cache.
constexpr int32_t COUNT_STRETCH = REMAP_STRETCH;

// One frame's way through the core and back.
template <class PIXEL>
struct PASS {
    REDUCE_CONTEXT* context;
    CONVERSIONS<PIXEL> conversions;
    const PIXEL* in;
    PIXEL* out;
    int32_t n;
    int bands;  // counting bands
    YC48_WORK work;
    bool band_opaque[MAX_BANDS];
};

// A counting band: its pixels to the core's scale with their mask, stretch by
// stretch, each counted right after; an opaque stretch counts with no mask.
template <class PIXEL>
void convert_and_count(void* w, int band) {
    PASS<PIXEL>& pass = *static_cast<PASS<PIXEL>*>(w);
    const int32_t begin = band_begin(pass.n, pass.bands, band),
                  end = band_begin(pass.n, pass.bands, band + 1);
    COUNT_TABLE* counts = take_count_table(pass.context);
    bool opaque = true;
    for (int32_t from = begin; from < end; from += COUNT_STRETCH) {
        const int32_t length = std::min(COUNT_STRETCH, end - from);
        PIXEL_YC* pixels = pass.work.pixels + from;
        uint8_t* taking_part = pass.work.taking_part + from;
        const bool stretch_opaque =
            pass.conversions.to(pass.in + from, length, pixels, taking_part);
        count_values(pixels, stretch_opaque ? nullptr : taking_part, length, counts);
        opaque &= stretch_opaque;
    }
    give_back_count_table(pass.context, counts);
    pass.band_opaque[band] = opaque;
}

// Remapped (held and stored) pixels back to the host's while they are in
// cache.
template <class PIXEL>
void convert_back(void* w, int32_t begin, int32_t end, const PIXEL_YC* remapped) {
    const PASS<PIXEL>& pass = *static_cast<const PASS<PIXEL>*>(w);
    const YC48_WORK& work = pass.work;
    pass.conversions.back(remapped, work.remapped ? work.pixels + begin : nullptr,
                          work.taking_part + begin, pass.in + begin, end - begin, pass.out + begin);
}

}  // namespace converted_frame

// Filters the n pixels of `in` into `out` (which may be `in`) as reduce_frame()
// does, through `work`; false, with `out` untouched, when the core cannot get
// the tables of its pass.
template <class PIXEL>
bool reduce_converted_frame(REDUCE_CONTEXT* context, CONVERSIONS<PIXEL> conversions,
                            const PIXEL* in, PIXEL* out, int32_t n, const REDUCE_SETTINGS& settings,
                            int32_t frame, YC48_WORK work, REDUCE_STATS* stats) {
    using namespace converted_frame;
    if (n <= 0) return true;
    if (!reserve_context(context, n, false, false)) return false;
    PASS<PIXEL> pass = {context, conversions, in, out, n, context_count_bands(context, n),
                        work,    {}};
    run_pieces(context, pass.bands, convert_and_count<PIXEL>, &pass);

    // An opaque frame, the usual one, goes without a mask: the same, since a
    // frame stored without one took part throughout.
    const bool opaque = std::all_of(pass.band_opaque, pass.band_opaque + pass.bands,
                                    [](bool band_opaque) { return band_opaque; });
    filter_counted_frame(context, work.pixels, opaque ? nullptr : work.taking_part, n, settings,
                         frame, {convert_back<PIXEL>, &pass, work.remapped}, stats);
    return true;
}

}  // namespace varnel
