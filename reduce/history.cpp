// The two slots of the time axis: their room, grown as frames grow and given
// back as a whole, and which of them a frame reads and which it fills.
#include "reduce/history.h"

#include <cstring>
#include <initializer_list>

namespace varnel {

namespace {

bool holds_frame_before(const FRAME_HISTORY& slot, int32_t frame, bool in_code_values) {
    return slot.frame != NO_FRAME && frame != INT32_MIN && slot.frame == frame - 1 &&
           slot.in_code_values == in_code_values;
}

// A block of n elements, its first old_n copied from `old` (released) and the
// rest filled with `fill`; null, with `old` kept, when it cannot be had. Room
// of zeros is had as such from an allocator that has it: fresh pages are
// zeros already, and are then first touched where a frame writes them, in its
// bands, rather than all at once by a fill on the caller's thread.
template <typename T>
T* grown(T* old, size_t old_n, size_t n, int fill, const REDUCE_ALLOCATOR& allocator) {
    const bool zeros = fill == 0 && allocator.allocate_zeroed;
    auto* fresh = static_cast<T*>(zeros ? allocator.allocate_zeroed(allocator.user, n * sizeof(T))
                                        : allocate_block(allocator, n * sizeof(T)));
    if (!fresh) return nullptr;
    if (old_n != 0) std::memcpy(fresh, old, old_n * sizeof(T));
    if (!zeros) std::memset(fresh + old_n, fill, (n - old_n) * sizeof(T));
    release_block(allocator, old);
    return fresh;
}

// Both slots' pixels grown to n, one slot at a time: each old slot goes as
// soon as its copy is made, so that the peak is three slots (both old and a
// new one, or one old and both new), not four.
bool grow_pixels(TIME_AXIS_HISTORY* h, size_t n, const REDUCE_ALLOCATOR& allocator) {
    for (FRAME_HISTORY* slot : {&h->history_a, &h->history_b}) {
        PIXEL_YC* fresh = grown(slot->pixels, h->capacity, n, 0, allocator);
        if (!fresh) return false;
        slot->pixels = fresh;
    }
    h->capacity = n;
    return true;
}

}  // namespace

bool reserve_history(TIME_AXIS_HISTORY* h, size_t n, bool masked,
                     const REDUCE_ALLOCATOR& allocator) {
    if (n > SIZE_MAX / sizeof(PIXEL_YC)) return false;
    if (n > h->capacity && !grow_pixels(h, n, allocator)) {
        // Better a frame with no hold than failing on every frame from here on.
        release_history(h, allocator);
        if (!grow_pixels(h, n, allocator)) {
            release_history(h, allocator);
            return false;
        }
    }
    // A slot may hold a mask from the first masked frame on, and a larger
    // frame without one still reads it: from then on the masks grow with the
    // pixels. Room beyond a stored mask counts as taking part, as in a slot
    // stored without one.
    if (n <= h->mask_capacity || (!masked && h->mask_capacity == 0)) return true;
    uint8_t* a = grown(h->history_a.taking_part, h->mask_capacity, n, 1, allocator);
    if (!a) return false;
    h->history_a.taking_part = a;
    uint8_t* b = grown(h->history_b.taking_part, h->mask_capacity, n, 1, allocator);
    if (!b) return false;
    h->history_b.taking_part = b;
    h->mask_capacity = n;
    return true;
}

bool reserve_code_history(TIME_AXIS_HISTORY* h, size_t n, const REDUCE_ALLOCATOR& allocator) {
    if (n <= h->code_capacity) return true;
    for (FRAME_HISTORY* slot : {&h->history_a, &h->history_b}) {
        for (uint8_t** codes : {&slot->codes.y, &slot->codes.cb, &slot->codes.cr}) {
            uint8_t* fresh = grown(*codes, h->code_capacity, n, 0, allocator);
            if (!fresh) return false;
            *codes = fresh;
        }
    }
    h->code_capacity = n;
    return true;
}

void release_history(TIME_AXIS_HISTORY* h, const REDUCE_ALLOCATOR& allocator) {
    for (FRAME_HISTORY* slot : {&h->history_a, &h->history_b}) {
        release_block(allocator, slot->pixels);
        release_block(allocator, slot->taking_part);
        release_block(allocator, slot->codes.y);
        release_block(allocator, slot->codes.cb);
        release_block(allocator, slot->codes.cr);
    }
    *h = EMPTY_HISTORY;
}

SLOT_CHOICE choose_slots(TIME_AXIS_HISTORY* history, int32_t frame, bool in_code_values) {
    if (holds_frame_before(history->history_a, frame, in_code_values))
        return {&history->history_a, &history->history_b};
    if (holds_frame_before(history->history_b, frame, in_code_values))
        return {&history->history_b, &history->history_a};
    return {nullptr, &history->history_a};
}

}  // namespace varnel
