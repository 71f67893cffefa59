// A frame's pixel-by-pixel passes in bands of pixels, run as pieces of the
// context's executor, and the scratch the counting bands need. Only the
// merge walk itself stays serial; each component's walk is a piece of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reduce/count_kernels.h"
#include "reduce/counting.h"
#include "reduce/reduce_channel.h"

namespace varnel {

// A band of a frame with an executor has about this many pixels, so that a
// piece's work dwarfs its dispatch.
constexpr int32_t BAND_PIXELS = 32768;

// Counting bands are fewer than the others, so that there is a table for
// each of them that runs at once.
constexpr int MAX_COUNT_BANDS = 16;

// What bands need beyond the tables of a frame's pass, part of those tables:
// had by the reserve that first needs it, through the tables' allocator, and
// kept until the tables are released, so that contexts lent one set of
// tables share it too.
struct BAND_SCRATCH {
    int count_tables;         // tables[0] to tables[count_tables - 1]
    uint32_t tables_taken;    // bit k: a band is counting into table k
    uint32_t tables_touched;  // bit k: table k has counts since the last merge
    // Bit k: table k is as it was allocated; only its whole counts have been
    // zeroed; it holds the whole counts the last merge read. The first band
    // to take a table in a frame zeroes what the frame's layout needs.
    uint32_t tables_unused;
    uint32_t tables_whole_only;
    uint32_t tables_read;
    // What the last frame's tables sampled, and the layout of the next
    // frame's counts, chosen by the last merge, with the values that frame
    // held, which split counts are gathered over first.
    uint32_t sampled;
    uint32_t repeated;
    bool split;
    VALUE_RANGE range;
    COUNT_TABLE* tables[MAX_COUNT_BANDS];  // each all zero when not touched
    CHANNEL_SCRATCH* channels;             // cb's and cr's walks, beside y's in the tables
};

constexpr BAND_SCRATCH NO_BAND_SCRATCH = {0, 0, 0, 0, 0, 0, 0, 0, false, ALL_VALUES, {}, nullptr};

// Room in the context's tables for the bands of frames of n pixels, with
// `counting` their counting tables; false, with the scratch as it was, when
// it cannot be had.
bool reserve_band_scratch(REDUCE_CONTEXT* context, int32_t n, bool counting);
void release_band_scratch(REDUCE_TABLES* tables);

// What that room is, as its allocator is asked for it.
size_t band_scratch_bytes(const REDUCE_CONTEXT* context, int32_t n, bool counting);

// The counts of the n pixels taking part, each counting band into its table.
void count_in_bands(REDUCE_CONTEXT* context, const PIXEL_YC* pixels, const uint8_t* taking_part,
                    int32_t n);

// The counts of the tables touched, for the merge to read, the tables zeroed
// again: split counts gathered into the tables' VALUE_COUNTS, whole counts
// into the first table's, which the next band to take it zeroes.
const VALUE_COUNTS& sum_band_counts(REDUCE_CONTEXT* context);

// The layout of the next frame's counts, from the least and greatest value of
// each component of the frame just merged (0 and 0 for one without pixels)
// and the repeats its tables sampled.
void choose_count_layout(REDUCE_TABLES* tables, const VALUE_RANGE& merged);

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

// work(begin, end) over pixels begin to end, and with a hook in stretches of
// at most REMAP_STRETCH pixels, each handed to the hook as soon as it is
// done with where work() put its remapped values.
template <class WORK>
void work_in_stretches(int32_t begin, int32_t end, const REMAP_HOOK& hook, WORK& work) {
    if (!hook.done) {
        work(begin, end);
        return;
    }
    for (int32_t from = begin; from < end; from += REMAP_STRETCH) {
        const int32_t to = end - from > REMAP_STRETCH ? from + REMAP_STRETCH : end;
        hook.done(hook.user, from, to, work(from, to));
    }
}

}  // namespace varnel
