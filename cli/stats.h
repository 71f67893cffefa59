// What --stats reports: for each frame, the distinct values of each component
// before and after merging and the share of pixels the time axis held; at the
// end, the same over the whole stream.
#pragma once

#include <cstdint>
#include <string>

#include "reduce/reduce.h"

struct COMPONENT_TOTALS {
    int64_t values_before;  // summed over the frames
    int64_t values_after;
};

struct STREAM_STATS {
    int64_t frames;
    int64_t pixels;  // filtered, over all frames
    int64_t pixels_held;
    COMPONENT_TOTALS y, cb, cr;
};

constexpr STREAM_STATS EMPTY_STREAM_STATS = {};

// Adds one frame of `pixels` pixels, as the filter's pass reported it.
void add_frame_stats(STREAM_STATS* totals, const varnel::REDUCE_STATS& frame, int64_t pixels);

// "frame 3: Y 220 -> 35, Cb 180 -> 20, Cr 150 -> 18, held 62.5%"; without the
// time axis the held share is left out.
std::string frame_stats_line(int64_t frame, const varnel::REDUCE_STATS& stats, int64_t pixels,
                             bool time_axis);

// The means per frame of the distinct values, and the share of all pixels held.
std::string stream_stats_line(const STREAM_STATS& totals, bool time_axis);
