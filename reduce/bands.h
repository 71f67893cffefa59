// A frame's pixel-by-pixel passes in bands of pixels, run as pieces of the
// context's executor, and the scratch the counting bands need. Only the
// merge walk itself stays serial; each component's walk is a piece of its own.
#pragma once

#include <cstdint>

#include "reduce/reduce.h"
#include "reduce/reduce_channel.h"

namespace varnel {

// A band of a frame with an executor has about this many pixels, so that a
// piece's work dwarfs its dispatch.
constexpr int32_t BAND_PIXELS = 32768;

// Counting bands are fewer than the others: each beyond the first has a
// 768 KiB table that the merge must sum.
constexpr int MAX_COUNT_BANDS = 16;

// What bands need beyond the tables of a frame's pass, had by the reserve
// that first needs it and kept until the context is released.
struct BAND_SCRATCH {
    int count_tables;           // the tables of counting bands 1 on
    int reserved_count_bands;   // of the last reserve's frame size, which the merge sums
    VALUE_COUNTS* counts;       // all zero between calls
    CHANNEL_SCRATCH* channels;  // cb's and cr's walks, beside y's in the tables
};

constexpr BAND_SCRATCH NO_BAND_SCRATCH = {0, 1, nullptr, nullptr};

// Room for the counting bands of frames of n pixels; false, with the
// scratch as it was, when it cannot be had.
bool reserve_band_scratch(REDUCE_CONTEXT* context, int32_t n);
void release_band_scratch(REDUCE_CONTEXT* context);

// The counts of the n pixels taking part, each counting band into its table.
void count_in_bands(REDUCE_CONTEXT* context, const PIXEL_YC* pixels, const uint8_t* taking_part,
                    int32_t n);

// The tables of counting bands 1 to bands - 1 added into band 0's, and
// zeroed again.
void sum_band_counts(REDUCE_CONTEXT* context, int bands);

// band(index, begin, end) for each of `bands` bands of n pixels, as pieces of
// the context's executor; bands begin on multiples of `grain`.
template <class BAND>
void for_each_band(const REDUCE_CONTEXT* context, int32_t n, int bands, int32_t grain, BAND& band) {
    struct WORK {
        BAND* band;
        int32_t n;
        int bands;
        int32_t grain;
    } work = {&band, n, bands, grain};
    run_pieces(
        context, bands,
        [](void* w, int i) {
            const WORK& work = *static_cast<const WORK*>(w);
            (*work.band)(i, band_begin(work.n, work.bands, i, work.grain),
                         band_begin(work.n, work.bands, i + 1, work.grain));
        },
        &work);
}

}  // namespace varnel
