// The time axis's history: two slots, each holding the output of one frame,
// so that a frame is held against its predecessor's output while it is
// stored in the other slot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reduce/code_frames.h"
#include "reduce/reduce.h"

namespace varnel {

constexpr int32_t NO_FRAME = -2;

// The output of one processed frame: a flat copy of the image area in buffer
// order, with no width or height of its own, as values or, for a code frame
// (reduce/code_frames.h), as code values.
struct FRAME_HISTORY {
    int32_t frame;         // NO_FRAME while the slot holds none
    PIXEL_YC* pixels;      // room for the history's capacity
    uint8_t* taking_part;  // room for the capacity once a frame with a mask came
    bool masked;           // the stored frame had a mask, kept in taking_part
    CODE_PIXELS codes;     // room for the code capacity once a code frame came
    bool in_code_values;   // the stored frame is in codes
};

// The room grows to the largest image area seen, new room zero-filled, and
// never shrinks, so a slot behaves as one of unbounded size that started out
// all zero.
struct TIME_AXIS_HISTORY {
    FRAME_HISTORY history_a;
    FRAME_HISTORY history_b;
    size_t capacity;       // pixels of room in each slot
    size_t mask_capacity;  // taking_part bytes of room in each slot
    size_t code_capacity;  // code-value pixels of room in each slot
};

constexpr FRAME_HISTORY EMPTY_SLOT = {NO_FRAME, nullptr, nullptr, false, {}, false};
constexpr TIME_AXIS_HISTORY EMPTY_HISTORY = {EMPTY_SLOT, EMPTY_SLOT, 0, 0, 0};

// Makes room for n pixels in both slots, and with `masked`, or once a frame
// has had a mask, for their masks.
// The slots grow one at a time; when that fails, both are released and fresh
// empty ones taken. False only when even those cannot be had, the history
// then empty; growing the masks fails with the history as it was.
bool reserve_history(TIME_AXIS_HISTORY* history, size_t n, bool masked,
                     const REDUCE_ALLOCATOR& allocator);

// Makes room for n code-value pixels in both slots, new room holding code 0.
// False when it cannot be had, the history then as it was.
bool reserve_code_history(TIME_AXIS_HISTORY* history, size_t n, const REDUCE_ALLOCATOR& allocator);

void release_history(TIME_AXIS_HISTORY* history, const REDUCE_ALLOCATOR& allocator);

// Where a frame is held and stored: the slot that holds frame - 1, stored as
// values or as code values as `in_code_values` says, is read (none when neither does), and
// the frame goes into the other one.
struct SLOT_CHOICE {
    const FRAME_HISTORY* previous;  // null when no slot holds the frame before
    FRAME_HISTORY* store;
};

SLOT_CHOICE choose_slots(TIME_AXIS_HISTORY* history, int32_t frame, bool in_code_values);

}  // namespace varnel
