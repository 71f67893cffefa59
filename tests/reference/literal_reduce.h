// A reference of the merge pass that follows its definition step by step:
// pixel positions sorted by value, runs over the sorted positions, a visiting
// order sorted by population, pixels recoloured as the walks absorb runs. It
// is slow on purpose and shares no code with the filter's own pass, which is
// checked against it.
#pragma once

#include <cstdint>
#include <string>

#include "reduce/reduce.h"

using varnel::PIXEL_YC;
using varnel::REDUCE_SETTINGS;
using varnel::REDUCE_STATS;

// How often each outcome of a walk step was met, so that a test can tell
// which paths of the walks its cases reach.
struct LITERAL_WALK_OUTCOMES {
    int64_t absorbed;         // a live run taken over
    int64_t passed_absorbed;  // a run absorbed before, passed through
    int64_t stopped_on_population;
    int64_t stopped_on_distance;
};

// The three merge passes, y, then cb, then cr, on the n pixels in place.
// `outcomes`, when given, is added to.
void literal_reduce(PIXEL_YC* work, int32_t n, const REDUCE_SETTINGS& settings,
                    LITERAL_WALK_OUTCOMES* outcomes = nullptr);

// The same on the pixels taking part alone, gathered into a frame of their
// own; those whose byte of `taking_part` is 0 stay as they are. All take part
// when `taking_part` is null.
void literal_reduce_taking_part(PIXEL_YC* work, const uint8_t* taking_part, int32_t n,
                                const REDUCE_SETTINGS& settings);

// Empty when `stats` gives, for each component, the distinct values that the
// pixels taking part (all when `taking_part` is null) hold in `input`, before
// the merge, and in `merged`, after it; else the first component that differs.
std::string merge_counts_difference(const PIXEL_YC* input, const PIXEL_YC* merged, int32_t n,
                                    const uint8_t* taking_part, const REDUCE_STATS& stats);
