// Planar YCbCr frames (scale/yc48.h) through the filter, by one of two paths
// that give the same bytes and the same statistics.
//
// The general path takes each frame to YC48 pixels, through reduce_frame()
// and back: any depth from 8 to 12 bits.
//
// The code-value path exists for speed, and serves 8-bit frames only. Their
// conversion to YC48 is one-to-one and ascends, so each code value stands for
// one value and the frame can stay in its own code values
// (reduce/code_frames.h): they are counted as they are, the core merges the
// values they stand for, and it remaps and holds the code values themselves
// against a history kept in code values. No frame is widened to six bytes a
// pixel and narrowed back. How much faster it is, and what it makes of
// varnel against ffmpeg's identity pass, BM_planar_filter in
// bench/reduce_bench.cpp and bench/speed_vs_ffmpeg.sh measure
// (docs/benchmarks.md).
//
// tests/frames/planar_filter_test.cpp holds the two paths equal: the same bytes
// and statistics frame after frame, in every 8-bit colour space varnel reads,
// at sizes with partial chroma blocks and under settings that merge and hold;
// and either path in 1 to 64 bands equal to one band.
//
// A stream's filter is prepared once; then each frame is taken in, which
// changes nothing of the filter and so can run in a thread of its own ahead
// of the filter, and filtered.
//
// A front end that lends the filter's context an executor
// (set_reduce_executor()) has both steps split over its threads: the core's
// passes in its own bands, the conversions and the code values' counting,
// remapping and holding in bands of rows, as many as the core's, each
// beginning on the top row of a chroma block (an even row in 4:2:0) so that
// no two bands share a chroma sample. The bands follow from the frame's size
// alone, and the output is the same bytes on any threads.
#pragma once

#include <cstdint>
#include <memory>

#include "reduce/code_frames.h"
#include "reduce/reduce.h"
#include "scale/yc48.h"

namespace varnel {

enum class PLANAR_PATH { GENERAL, CODE_VALUES };

// The path frames of `shape` take: code values at 8 bits, else the general one.
inline PLANAR_PATH planar_path_for(const PLANAR_FRAME& shape) {
    return shape.layout.depth == 8 ? PLANAR_PATH::CODE_VALUES : PLANAR_PATH::GENERAL;
}

// One stream's filter: its frames' shape, the path's tables and scratch, and
// the core's context, whose history carries the time axis from frame to frame.
struct PLANAR_FILTER {
    PLANAR_FRAME shape;
    PLANAR_PATH path;
    std::unique_ptr<YC48_TABLES> tables;  // the general path's conversions
    CODE_VALUES values;                   // the code-value path's: what each stands for
    HEAP_ARRAY<uint8_t> chroma;           // and its bands' room for their pixels' Cb, then Cr
    REDUCE_CONTEXT_OWNER context;
};

// A frame's planes (room for a whole frame), and what taking them in made of
// them for the filter: the code values counted, or the YC48 pixels.
struct PLANAR_FRAME_IN {
    HEAP_ARRAY<uint8_t> planes;
    CODE_COUNTS counts;                   // the code-value path, summed
    HEAP_ARRAY<CODE_COUNTS> band_counts;  // and each band's, MAX_BANDS
    HEAP_ARRAY<PIXEL_YC> pixels;          // the general path
};

// The bytes the filter's memory comes to for frames of `shape` along `path`
// in `context`, with the executor and bands it will have, for a front end to weigh against the
// memory there is before it allocates: what prepare_planar_filter() has, what prepare_frame_in()
// has for each frame in hand, and what the time axis's history grows to.
struct PLANAR_MEMORY {
    uint64_t filter;
    uint64_t frame_in;
    uint64_t history;
};

PLANAR_MEMORY planar_memory(const PLANAR_FRAME& shape, PLANAR_PATH path,
                            const REDUCE_CONTEXT& context);

// Has every allocation the filter needs for frames of `shape` along `path`,
// but for the time axis's history: the first frame filtered with the time
// axis grows it, so that nothing of its size is touched before a frame
// comes. False when the memory cannot be had.
bool prepare_planar_filter(const PLANAR_FRAME& shape, PLANAR_PATH path, PLANAR_FILTER* filter);

// Room in `frame_in` for one of the filter's frames; false when it cannot be had.
bool prepare_frame_in(const PLANAR_FILTER& filter, PLANAR_FRAME_IN* frame_in);

// Once its planes are read: the frame's code values counted, or its pixels
// taken to YC48. Changes neither the filter nor its context, whose executor
// it may run on while another thread filters the frame before.
void take_frame_in(const PLANAR_FILTER& filter, PLANAR_FRAME_IN* frame_in);

// Filters a frame taken in into `planes_out` as the frame numbered `frame`,
// leaving its planes as they were read, and says what the pass saw in
// `stats`. Without the memory for the time axis's history the frame is
// filtered without the hold (stats->time_axis_lost); false when not even the
// filter's own memory can be had.
bool filter_planar_frame(PLANAR_FILTER* filter, PLANAR_FRAME_IN* frame_in, uint8_t* planes_out,
                         const REDUCE_SETTINGS& settings, int32_t frame, REDUCE_STATS* stats);

}  // namespace varnel
