// The figures --stats prints, for each frame and for the whole stream.
//
// What --stats reports: for each frame, the distinct values of each component
// before and after merging and in the frame as written, and the share of
// pixels the time axis held; at the end, the same over the whole stream. The
// frame written can hold more values than merging left, since held pixels
// keep earlier outputs, or fewer, since they repeat one another.
#pragma once

#include <cstdint>
#include <string>

#include "cli/input/y4m.h"
#include "reduce/reduce.h"

namespace varnel::cli {

struct COMPONENT_TOTALS {
    int64_t values_before;  // summed over the frames
    int64_t values_after;
    int64_t values_written;
};

struct STREAM_STATS {
    int64_t frames;
    int64_t pixels;  // filtered, over all frames
    int64_t pixels_held;
    COMPONENT_TOTALS y, cb, cr;
};

constexpr STREAM_STATS EMPTY_STREAM_STATS = {};

// The distinct values of each component in a frame as written.
struct WRITTEN_VALUES {
    int y, cb, cr;
};

// Counted from the planes of a frame of `stream` as read_y4m_frame() stores
// them. A mono frame's Cb and Cr, which the filter takes as one neutral value,
// count as that one.
WRITTEN_VALUES written_values(const uint8_t* planes, const Y4M_STREAM& stream);

// Adds one frame of `pixels` pixels, as the filter's pass reported it and as
// it was written.
void add_frame_stats(STREAM_STATS* totals, const varnel::REDUCE_STATS& frame,
                     const WRITTEN_VALUES& written, int64_t pixels);

// "frame 3: Y 220 -> 35 (written 48), Cb 180 -> 20 (written 25), Cr 150 -> 18
// (written 22), held 62.5%"; without the time axis the held share is left out.
std::string frame_stats_line(int64_t frame, const varnel::REDUCE_STATS& stats,
                             const WRITTEN_VALUES& written, int64_t pixels, bool time_axis);

// The means per frame of the distinct values, and the share of all pixels held.
std::string stream_stats_line(const STREAM_STATS& totals, bool time_axis);

}  // namespace varnel::cli
