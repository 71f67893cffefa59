/*
 * Remaps a frame while comparing it with the stored output of the frame before, and stores its own
 * output for the frame after. Two history slots are chosen once, ahead of the bands: one to read,
 * which may be absent, and one to fill. Each band then works through its stretches and keeps its
 * own count of held pixels. The filled slot is labelled after the bands have run, and the counts
 * are summed.
 */
#include "reduce/time_axis.h"

#include <cstring>

#include "reduce/bands.h"
#include "reduce/context.h"
#include "reduce/hold_kernels.h"

namespace varnel {

namespace {

// Pixels begin to end of a frame held against `previous` (null: none) into
// `store`, and `in_place` over themselves; how many were held.
int32_t hold_band(PIXEL_YC* pixels, const uint8_t* taking_part, int32_t begin, int32_t end,
                  const REMAP_TABLES& remap, const REDUCE_SETTINGS& settings,
                  const FRAME_HISTORY* previous, FRAME_HISTORY* store, bool in_place) {
    const int32_t n = end - begin;
    PIXEL_YC* band = pixels + begin;
    PIXEL_YC* out = store->pixels + begin;
    const uint8_t* band_taking_part = taking_part ? taking_part + begin : nullptr;
    // Kept with the output so that the next frame can tell which stored pixels took part.
    if (taking_part) std::memcpy(store->taking_part + begin, band_taking_part, size_t(n));
    if (!previous) {
        remap_frame(band, band_taking_part, n, remap, out, in_place);
        return 0;
    }
    // A mask on either frame calls for the masked kernel; the frame without one passes null.
    if (taking_part || previous->masked) {
        return hold_still_pixels_masked(band, out, previous->pixels + begin, band_taking_part,
                                        previous->masked ? previous->taking_part + begin : nullptr,
                                        n, remap, settings, in_place);
    }
    return hold_still_pixels(band, out, previous->pixels + begin, n, remap, settings, in_place);
}

}  // namespace

int64_t apply_time_axis(REDUCE_CONTEXT* context, PIXEL_YC* pixels, const uint8_t* taking_part,
                        int32_t n, const REMAP_TABLES& remap, const REDUCE_SETTINGS& settings,
                        int32_t frame, const REMAP_HOOK& hook) {
    // Named fields rather than a structured binding, which the lambdas below
    // could not capture under clang 14, the fuzzers' compiler.
    const SLOT_CHOICE slots = choose_slots(&context_fields(context).state->history, frame, false);
    // One count per band, so that bands share no counter.
    int32_t held[MAX_BANDS];
    auto band = [&](int i, int32_t begin, int32_t end) {
        // The array starts uninitialised, and a band's stretches add to its entry.
        held[i] = 0;
        auto stretch = [&](int32_t from, int32_t to) {
            held[i] += hold_band(pixels, taking_part, from, to, remap, settings, slots.previous,
                                 slots.store, !hook.elsewhere);
            // With a place elsewhere, the pixels stay unchanged and the result is read from the
            // store slot itself.
            return static_cast<const PIXEL_YC*>(hook.elsewhere ? slots.store->pixels + from
                                                               : pixels + from);
        };
        work_in_stretches(begin, end, hook, stretch);
    };
    const int bands = reduce_band_count(context, n);
    for_each_band(context, n, bands, 1, band);
    // The frame number lets a later call find this slot: labelled 41, it can serve as the previous
    // output for frame 42.
    slots.store->frame = frame;
    slots.store->in_code_values = false;
    slots.store->masked = taking_part != nullptr;
    int64_t total = 0;
    for (int i = 0; i < bands; ++i)
        total += held[i];
    return total;
}

}  // namespace varnel
