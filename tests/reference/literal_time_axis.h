// A reference of the time axis as it is defined: two slots, the previous one
// chosen by its frame number being one less, the output stored in the other.
#pragma once

#include <cstdint>
#include <vector>

#include "reduce/reduce.h"

using varnel::PIXEL_YC;
using varnel::REDUCE_SETTINGS;

constexpr int32_t LITERAL_EMPTY_SLOT = -2;

struct LITERAL_SLOT {
    int32_t frame = LITERAL_EMPTY_SLOT;
    std::vector<PIXEL_YC> pixels;  // grows, zero-filled, to the largest frame seen
};

struct LITERAL_HISTORY {
    LITERAL_SLOT history_a;
    LITERAL_SLOT history_b;
};

// The time-axis step on the n reduced pixels of frame f, in place. Returns
// how many pixels repeated the previous frame's output.
int32_t literal_time_axis(PIXEL_YC* work, int32_t n, int32_t f, const REDUCE_SETTINGS& settings,
                          LITERAL_HISTORY& history);

// A whole frame: the three merge passes, then the time axis when a history
// is given.
int32_t literal_filter_frame(PIXEL_YC* work, int32_t n, const REDUCE_SETTINGS& settings, int32_t f,
                             LITERAL_HISTORY* history);
