// The core for a front end that counts the values itself while it converts
// its own samples, in bands of its own on the context's threads: it reserves
// the context, counts each band into a table it takes and gives back, and
// has filter_counted_frame() merge, remap, hold and store, handing each
// stretch of pixels back as soon as it is done, while it is still in cache.
#pragma once

#include <cstdint>

#include "reduce/reduce.h"

namespace varnel {

// Values of a component are signed 16-bit; tables indexed by value are
// indexed by the value's 16-bit pattern, uint16_t(value).
constexpr int VALUE_COUNT = 65536;

// A counting band's table of how many pixels hold each value of each
// component, in a layout of the core's own (reduce/count_kernels.h).
struct COUNT_TABLE;

// The bands a frame of n pixels is split into on the context: its own passes
// and the front end's cover the same pixels.
int reduce_band_count(const REDUCE_CONTEXT* context, int32_t n);

// Where band `band` of `bands` over n pixels begins (band == bands: n). The
// bands are as even as a start on a multiple of `grain` allows, so that a
// front end can end them on whole rows or chroma-row pairs; grain >= 1.
int32_t band_begin(int32_t n, int bands, int band, int32_t grain = 1);

// piece(work, i) for every i below `pieces` (at most MAX_BANDS), as a job of
// the context's executor, for a front end's own passes over the same bands;
// returns once every piece has.
void run_pieces(const REDUCE_CONTEXT* context, int pieces, void (*piece)(void* work, int index),
                void* work);

// Frames of n pixels take at most this many counting bands. Each band takes
// a table to add its counts to, and gives it back when done, so that the
// bands a thread runs one after another add into one table and the merge
// sums only as many tables as ran at once. A front end takes the tables as
// they come: the core sees that they hold nothing of an earlier frame, one
// counted and never filtered included once the context is reserved again.
// The context must have been reserved for n.
int context_count_bands(const REDUCE_CONTEXT* context, int32_t n);
COUNT_TABLE* take_count_table(REDUCE_CONTEXT* context);
void give_back_count_table(REDUCE_CONTEXT* context, COUNT_TABLE* table);

// Adds the counts of the values of the n pixels taking part (all when
// `taking_part` is null) to `table`: a counting band's work, into a table
// from take_count_table().
void count_values(const PIXEL_YC* pixels, const uint8_t* taking_part, int32_t n,
                  COUNT_TABLE* table);

// What a front end does with pixels as soon as they are remapped (held and
// stored), while they are still in cache: done(user, begin, end, remapped)
// for pixels begin to end, such as converting them back to its own samples,
// `remapped` their values after the filter. With `elsewhere` null the pixels
// are remapped in place and `remapped` is theirs. Otherwise the pixels stay
// as they were, for a front end that compares, and their remapped values go
// into `elsewhere` (room for the frame's pixels) or, with the time axis,
// only into the history, where `remapped` then points.
struct REMAP_HOOK {
    void (*done)(void* user, int32_t begin, int32_t end, const PIXEL_YC* remapped);
    void* user;
    PIXEL_YC* elsewhere = nullptr;
};

// Bands are remapped in stretches of at most this many pixels, each handed
// to the hook on the thread that remapped it before the next.
constexpr int32_t REMAP_STRETCH = 32768;

// The rest of reduce_frame() for a front end that has counted the frame
// itself into the context's counting tables, once reserved for n pixels
// without the time axis: merges, has the history (room for masks when
// `taking_part` is not null; without it the frame is filtered as one with
// nothing before it, stats->time_axis_lost), then remaps, holds and stores,
// calling hook.done once for every stretch of every band, in any order
// between bands; the stretches cover the n pixels once. `stats` may be null.
void filter_counted_frame(REDUCE_CONTEXT* context, PIXEL_YC* pixels, const uint8_t* taking_part,
                          int32_t n, const REDUCE_SETTINGS& settings, int32_t frame,
                          REMAP_HOOK hook, REDUCE_STATS* stats);

}  // namespace varnel
