// One effect instance: its parameters, its time axis and its scratch frame.
// A host may run different instances at once; calls on one instance must not
// overlap, and nothing here is shared between instances.
#pragma once

#include <cstdint>

#include "host/frei0r/frame_clock.h"
#include "host/frei0r/parameters.h"
#include "reduce/reduce.h"
#include "scale/rgba8.h"

namespace varnel::frei0r {

struct FREI0R_INSTANCE {
    unsigned width = 0, height = 0;  // the size every frame has
    int32_t pixel_count = 0;         // width * height
    PARAMETER_VALUES parameters = default_parameters();
    bool told_outside[SETTING_COUNT] = {};  // a note was printed for the parameter
    bool told_time_axis_lost = false;       // and one for the time axis's memory
    FRAME_CLOCK clock = FRESH_FRAME_CLOCK;
    REDUCE_CONTEXT context = make_reduce_context();
    HEAP_ARRAY<PIXEL_YC> work;        // the frame on the core's scale
    HEAP_ARRAY<uint8_t> taking_part;  // and which of its pixels take part
};

// A new instance for frames of width x height, with the default parameters
// and no history, its frames split over `executor`'s threads (run_job null:
// the caller's alone), its core's memory taken through `allocator` (the heap when
// null); null when such frames are too large to count or their scratch
// cannot be had.
FREI0R_INSTANCE* make_instance(unsigned width, unsigned height,
                               REDUCE_EXECUTOR executor = {nullptr, nullptr},
                               const REDUCE_ALLOCATOR* allocator = nullptr);

// Releases the instance and everything it holds; null is nothing to do.
void release_instance(FREI0R_INSTANCE* instance);

// Sets parameter `index` (one of the plug-in's) to `value`, as kept by
// accepted_value(); the first value outside 0-1 of each parameter is told on
// standard error (hosts such as MLT set every parameter on every frame).
void set_parameter(FREI0R_INSTANCE* instance, int index, double value);

// Filters `in` into `out` (never the same buffer) as the frame at `time`.
// When the time axis's history cannot be had the frame is filtered without
// the hold, which the first such frame tells on standard error; when not even
// the core's tables can be had, the frame passes unchanged.
void filter_frame(FREI0R_INSTANCE* instance, double time, const PIXEL_RGBA* in, PIXEL_RGBA* out);

}  // namespace varnel::frei0r
