// The merge pass of one component, from its value histogram to its remapping
// table.
#pragma once

#include <cstdint>

// Values of a component are signed 16-bit; tables indexed by value are
// indexed by the value's 16-bit pattern, uint16_t(value).
constexpr int VALUE_COUNT = 65536;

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

struct CHANNEL_COUNTS {
    int values_before;  // distinct values in the histogram
    int values_after;   // distinct values left after merging
};

// Lets the most populous values absorb their thinly populated neighbours
// within `threshold` and writes, for every value, the value its pixels take.
// `ratio` is a percentage of the absorbing run's population; 0 absorbs
// nothing.
CHANNEL_COUNTS reduce_channel(const uint32_t* histogram, int threshold, int ratio,
                              CHANNEL_SCRATCH* scratch, int16_t* remap);
