#include "reduce/time_axis.h"

#include <cstring>

#include "reduce/hold_kernels.h"

namespace varnel {

int32_t apply_time_axis(PIXEL_YC* pixels, const uint8_t* taking_part, int32_t n,
                        const REMAP_TABLES& remap, const REDUCE_SETTINGS& settings, int32_t frame,
                        TIME_AXIS_HISTORY* history) {
    const auto [previous, store] = choose_slots(history, frame, false);

    int32_t held = 0;
    PIXEL_YC* out = store->pixels;
    if (!previous) {
        remap_frame(pixels, taking_part, n, remap, out);
    } else if (taking_part || previous->masked) {
        held = hold_still_pixels_masked(pixels, out, previous->pixels, taking_part,
                                        previous->masked ? previous->taking_part : nullptr, n,
                                        remap, settings);
    } else {
        held = hold_still_pixels(pixels, out, previous->pixels, n, remap, settings);
    }
    store->frame = frame;
    store->in_code_values = false;
    store->masked = taking_part != nullptr;
    if (taking_part) std::memcpy(store->taking_part, taking_part, size_t(n));
    return held;
}

}  // namespace varnel
