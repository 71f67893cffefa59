// Holding still areas steady: a pixel whose new value lies within the
// thresholds of the filter's own output for the frame before repeats it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_records.h"
#include "reduce/reduce_frame.h"

constexpr int32_t NO_FRAME = -2;

// The output of one processed frame: a flat copy of the image area in buffer
// order, with no width or height of its own.
struct FRAME_HISTORY {
    int32_t frame;  // NO_FRAME while the slot holds none
    PIXEL_YC* pixels;
};

// The two slots, each with room for `capacity` pixels. The room grows to the
// largest image area seen, new room zero-filled, and never shrinks, so a
// slot behaves as one of unbounded size that started out all zero.
struct TIME_AXIS_HISTORY {
    FRAME_HISTORY history_a;
    FRAME_HISTORY history_b;
    size_t capacity;
};

constexpr TIME_AXIS_HISTORY EMPTY_HISTORY = {{NO_FRAME, nullptr}, {NO_FRAME, nullptr}, 0};

// Makes room for n pixels in both slots; false, with nothing changed, when
// the memory cannot be had.
bool reserve_history(TIME_AXIS_HISTORY* history, size_t n);

void release_history(TIME_AXIS_HISTORY* history);

// Remaps the n pixels through `remap`, holds those close to the output stored
// for frame - 1 (if either slot has it) and stores the result for `frame` in
// the other slot. The history must have room for n pixels. Returns how many
// pixels were held.
int32_t apply_time_axis(PIXEL_YC* pixels, int32_t n, const REMAP_TABLES& remap,
                        const REDUCE_SETTINGS& settings, int32_t frame, TIME_AXIS_HISTORY* history);
