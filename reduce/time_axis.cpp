#include "reduce/time_axis.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "reduce/allocation.h"
#include "reduce/hold_kernels.h"

namespace {

bool holds_frame_before(const FRAME_HISTORY& slot, int32_t frame) {
    return slot.frame != NO_FRAME && frame != INT32_MIN && slot.frame == frame - 1;
}

PIXEL_YC* grown(const PIXEL_YC* old, size_t old_n, PIXEL_YC* fresh, size_t n) {
    if (old_n != 0) std::memcpy(fresh, old, old_n * sizeof(PIXEL_YC));
    std::memset(fresh + old_n, 0, (n - old_n) * sizeof(PIXEL_YC));
    return fresh;
}

}  // namespace

bool reserve_history(TIME_AXIS_HISTORY* history, size_t n) {
    if (n <= history->capacity) return true;
    if (n > SIZE_MAX / sizeof(PIXEL_YC)) return false;
    auto* a = static_cast<PIXEL_YC*>(reduce_allocator.allocate(n * sizeof(PIXEL_YC)));
    auto* b = a ? static_cast<PIXEL_YC*>(reduce_allocator.allocate(n * sizeof(PIXEL_YC))) : nullptr;
    if (!b) {
        reduce_allocator.release(a);
        return false;
    }
    const size_t old_n = history->capacity;
    reduce_allocator.release(
        std::exchange(history->history_a.pixels, grown(history->history_a.pixels, old_n, a, n)));
    reduce_allocator.release(
        std::exchange(history->history_b.pixels, grown(history->history_b.pixels, old_n, b, n)));
    history->capacity = n;
    return true;
}

void release_history(TIME_AXIS_HISTORY* history) {
    reduce_allocator.release(history->history_a.pixels);
    reduce_allocator.release(history->history_b.pixels);
    *history = EMPTY_HISTORY;
}

int32_t apply_time_axis(PIXEL_YC* pixels, int32_t n, const REMAP_TABLES& remap,
                        const REDUCE_SETTINGS& settings, int32_t frame,
                        TIME_AXIS_HISTORY* history) {
    const FRAME_HISTORY* previous = nullptr;
    FRAME_HISTORY* store = &history->history_a;
    if (holds_frame_before(history->history_a, frame)) {
        previous = &history->history_a;
        store = &history->history_b;
    } else if (holds_frame_before(history->history_b, frame)) {
        previous = &history->history_b;
    }

    int32_t held = 0;
    PIXEL_YC* out = store->pixels;
    if (previous) {
        held = hold_still_pixels(pixels, out, previous->pixels, n, remap, settings);
    } else {
        for (int32_t i = 0; i < n; ++i)
            pixels[i] = out[i] = remap_pixel(remap, pixels[i]);
    }
    store->frame = frame;
    return held;
}
