// A reference of the time axis as it is defined: two slots, the previous one
// chosen by its frame number being one less, the output stored in the other.
// A slot whose frame had no mask took part everywhere; one whose frame had a
// mask took part where the masks stored in it say: that frame's over its own
// pixels and, beyond them, those of the frames with masks before it (room no
// mask wrote took part).
#pragma once

#include <cstdint>
#include <vector>

#include "reduce/reduce.h"

using varnel::PIXEL_YC;
using varnel::REDUCE_SETTINGS;

constexpr int32_t LITERAL_EMPTY_SLOT = -2;

struct LITERAL_SLOT {
    int32_t frame = LITERAL_EMPTY_SLOT;
    std::vector<PIXEL_YC> pixels;      // grows, zero-filled, to the largest frame seen
    std::vector<uint8_t> taking_part;  // as large, filled with 1, written by frames with a mask
    bool masked = false;               // the frame stored had a mask
};

struct LITERAL_HISTORY {
    LITERAL_SLOT history_a;
    LITERAL_SLOT history_b;
};

// The time-axis step on the n reduced pixels of frame f, in place. Returns
// how many pixels repeated the previous frame's output. `taking_part`, when
// not null, has n bytes: a pixel whose byte is 0 is never held, and a pixel
// is held only where the one stored before it took part too.
int32_t literal_time_axis(PIXEL_YC* work, int32_t n, int32_t f, const REDUCE_SETTINGS& settings,
                          LITERAL_HISTORY& history, const uint8_t* taking_part = nullptr);

// A whole frame: the three merge passes on the pixels taking part, then the
// time axis when a history is given.
int32_t literal_filter_frame(PIXEL_YC* work, int32_t n, const REDUCE_SETTINGS& settings, int32_t f,
                             LITERAL_HISTORY* history, const uint8_t* taking_part = nullptr);
