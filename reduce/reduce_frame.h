// One frame through the filter: the three merge passes, then, when a history
// is given, the time axis; written back in place.
#pragma once

#include <cstdint>

#include "host/host_records.h"
#include "reduce/reduce_channel.h"

struct TIME_AXIS_HISTORY;

// The host's track values, used as they come.
struct REDUCE_SETTINGS {
    int threshold_y;
    int threshold_cb;
    int threshold_cr;
    int ratio;  // a percentage of the absorbing run's population
};

// The settings from the host's four tracks, in the order it shows them.
inline REDUCE_SETTINGS settings_from_tracks(const int* track) {
    return {track[0], track[1], track[2], track[3]};
}

// For every value of y, cb and cr, the value its pixels take.
struct REMAP_TABLES {
    int16_t y[VALUE_COUNT];
    int16_t cb[VALUE_COUNT];
    int16_t cr[VALUE_COUNT];
};

// What the pass saw, gathered at no extra cost.
struct REDUCE_STATS {
    CHANNEL_COUNTS y, cb, cr;
    int32_t pixels_held;  // pixels that repeated the previous frame's output
};

// Filters the n pixels in place. `history` is null when the time axis is off;
// it is then neither read nor written. `stats` may be null. Returns false,
// with the pixels and the history untouched, when the memory cannot be had;
// n <= 0 is nothing to do.
bool reduce_frame(PIXEL_YC* pixels, int32_t n, const REDUCE_SETTINGS& settings, int32_t frame,
                  TIME_AXIS_HISTORY* history, REDUCE_STATS* stats);

inline PIXEL_YC remap_pixel(const REMAP_TABLES& remap, PIXEL_YC p) {
    return {remap.y[uint16_t(p.y)], remap.cb[uint16_t(p.cb)], remap.cr[uint16_t(p.cr)]};
}
