/*
 * Repeats the previous frame's output wherever a reduced pixel has barely changed, using two slots
 * of stored frames. A whole frame is merged first, then compared with the slot holding frame f -
 * 1, and the result, held pixels included, goes into the other slot for frame f + 1 to find.
 */
#include "tests/reference/literal_time_axis.h"

#include <algorithm>
#include <cstdlib>

#include "tests/reference/literal_reduce.h"

namespace {

using namespace varnel;

// An empty slot never counts as the previous frame, whatever f is.
bool holds_previous(const LITERAL_SLOT& slot, int32_t f) {
    // At f = -1 the frame sought is -2, the empty marker itself, hence the first test; 64 bits
    // keep f - 1 from overflowing at the lowest f.
    return slot.frame != LITERAL_EMPTY_SLOT && int64_t(slot.frame) == int64_t(f) - 1;
}

bool close_in_every_component(const PIXEL_YC& p, const PIXEL_YC& held, const REDUCE_SETTINGS& s) {
    // Strict, so a threshold of 0 holds nothing.
    return std::abs(int32_t(p.y) - int32_t(held.y)) < s.threshold_y &&
           std::abs(int32_t(p.cb) - int32_t(held.cb)) < s.threshold_cb &&
           std::abs(int32_t(p.cr) - int32_t(held.cr)) < s.threshold_cr;
}

void grow(LITERAL_SLOT& slot, int32_t n) {
    if (slot.pixels.size() >= size_t(n)) return;
    slot.pixels.resize(size_t(n), PIXEL_YC{0, 0, 0});
    slot.taking_part.resize(size_t(n), 1);
}

}  // namespace

int32_t literal_time_axis(PIXEL_YC* work, int32_t n, int32_t f, const REDUCE_SETTINGS& settings,
                          LITERAL_HISTORY& history, const uint8_t* taking_part) {
    if (n <= 0) return 0;
    grow(history.history_a, n);
    grow(history.history_b, n);
    const LITERAL_SLOT* previous = nullptr;
    if (holds_previous(history.history_a, f)) {
        previous = &history.history_a;
    } else if (holds_previous(history.history_b, f)) {
        previous = &history.history_b;
    }

    const auto taking = [taking_part](int32_t i) { return !taking_part || taking_part[i]; };
    int32_t held = 0;
    if (previous) {
        for (int32_t i = 0; i < n; ++i) {
            const size_t p = size_t(i);
            const bool stored_took_part = !previous->masked || previous->taking_part[p];
            if (taking(i) && stored_took_part &&
                close_in_every_component(work[i], previous->pixels[p], settings)) {
                // Stores the held value, so drift cannot build up: with threshold_y 4, y of 100,
                // 103, 106 gives 100, 100, 106.
                work[i] = previous->pixels[p];
                ++held;
            }
        }
    }

    // The previous slot stays intact, so running frame f again finds it; with no previous frame,
    // history_a is overwritten.
    LITERAL_SLOT& store = previous == &history.history_a ? history.history_b : history.history_a;
    std::copy(work, work + n, store.pixels.begin());
    if (taking_part) std::copy(taking_part, taking_part + n, store.taking_part.begin());
    store.masked = taking_part != nullptr;
    store.frame = f;
    return held;
}

int32_t literal_filter_frame(PIXEL_YC* work, int32_t n, const REDUCE_SETTINGS& settings, int32_t f,
                             LITERAL_HISTORY* history, const uint8_t* taking_part) {
    literal_reduce_taking_part(work, taking_part, n, settings);
    return history ? literal_time_axis(work, n, f, settings, *history, taking_part) : 0;
}
