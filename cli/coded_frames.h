// 8-bit streams through the filter in their own codes, never widened to the
// host's pixels: the same output and statistics as frame_to_yc48(),
// reduce_frame() and frame_from_yc48(), at a fraction of the cost.
#pragma once

#include <cstdint>
#include <memory>

#include "reduce/reduce.h"
#include "scale/yc48.h"

struct CODED_FRAMES {
    varnel::PLANAR_FRAME shape;
    varnel::CODE_VALUES values;
    std::unique_ptr<uint8_t[]> cb, cr;  // each pixel's chroma codes, while the time axis runs
};

// For frames of an 8-bit `shape`; false when the memory cannot be had.
bool make_coded_frames(const varnel::PLANAR_FRAME& shape, CODED_FRAMES* frames);

// Filters the planes of `in` into `out` as the frame numbered `frame`; false
// when the memory cannot be had.
bool filter_coded_frame(varnel::REDUCE_CONTEXT* context, CODED_FRAMES* frames, const uint8_t* in,
                        uint8_t* out, const varnel::REDUCE_SETTINGS& settings, int32_t frame,
                        varnel::REDUCE_STATS* stats);

// The same, with the frame's codes counted already (count_frame_codes()), so
// that counting can be done apart from the filter's context.
bool filter_counted_frame(varnel::REDUCE_CONTEXT* context, CODED_FRAMES* frames,
                          const varnel::CODE_COUNTS& counts, const uint8_t* in, uint8_t* out,
                          const varnel::REDUCE_SETTINGS& settings, int32_t frame,
                          varnel::REDUCE_STATS* stats);
