// The merge pass of one component, from its value counts to its remapping
// table.
#pragma once

#include <cstdint>

#include "reduce/counting.h"

namespace varnel {

// One distinct value of the component and its population, the number of
// pixels holding it. The population drops to 0 once the run is absorbed.
struct VALUE_RUN {
    int32_t value;
    uint32_t count;
};

// Scratch of one pass, reused by the next: the runs in ascending order of
// value, and the order in which they take their turns to absorb.
struct CHANNEL_SCRATCH {
    VALUE_RUN runs[VALUE_COUNT];
    uint32_t order[VALUE_COUNT];
};

// Lets the most populous values absorb their thinly populated neighbours
// within `threshold` and writes, for every value, the value its pixels take.
// `ratio` is a percentage of the absorbing run's population; 0 absorbs
// nothing.
CHANNEL_COUNTS reduce_channel(const uint32_t* histogram, int threshold, int ratio,
                              CHANNEL_SCRATCH* scratch, int16_t* remap);

}  // namespace varnel
