// Holding still areas steady: a pixel whose new value lies within the
// thresholds of the filter's own output for the frame before repeats it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reduce/reduce.h"

namespace varnel {

constexpr FRAME_HISTORY EMPTY_SLOT = {NO_FRAME, nullptr, nullptr, false, {}, false};
constexpr TIME_AXIS_HISTORY EMPTY_HISTORY = {EMPTY_SLOT, EMPTY_SLOT, 0, 0, 0};

// Makes room for n pixels in both slots, and with `masked` for their masks.
// The slots grow one at a time; when that fails, both are released and fresh
// empty ones taken. False only when even those cannot be had, the history
// then empty; growing the masks fails with the history as it was.
bool reserve_history(TIME_AXIS_HISTORY* history, size_t n, bool masked,
                     const REDUCE_ALLOCATOR& allocator);

// Makes room for n coded pixels in both slots, new room holding code 0.
// False when it cannot be had, the history then as it was.
bool reserve_coded_history(TIME_AXIS_HISTORY* history, size_t n, const REDUCE_ALLOCATOR& allocator);

void release_history(TIME_AXIS_HISTORY* history, const REDUCE_ALLOCATOR& allocator);

// Where a frame is held and stored: the slot that holds frame - 1, stored as
// values or as codes as `coded` says, is read (none when neither does), and
// the frame goes into the other one.
struct SLOT_CHOICE {
    const FRAME_HISTORY* previous;  // null when no slot holds the frame before
    FRAME_HISTORY* store;
};

SLOT_CHOICE choose_slots(TIME_AXIS_HISTORY* history, int32_t frame, bool coded);

// Remaps the n pixels taking part through `remap`, holds those close to the
// output stored for frame - 1 (if either slot has it) and stores the result
// for `frame` in the other slot. The history must have room for n pixels, and
// for their mask when there is one. Returns how many pixels were held.
int32_t apply_time_axis(PIXEL_YC* pixels, const uint8_t* taking_part, int32_t n,
                        const REMAP_TABLES& remap, const REDUCE_SETTINGS& settings, int32_t frame,
                        TIME_AXIS_HISTORY* history);

// Remaps the n pixels taking part through `remap`, and copies the result into
// `store` when it is not null.
void remap_pixels(PIXEL_YC* pixels, const uint8_t* taking_part, int32_t n,
                  const REMAP_TABLES& remap, PIXEL_YC* store);

}  // namespace varnel
