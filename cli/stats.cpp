/*
 * Adds each frame's counts into running totals, and formats either one frame's counts or the
 * totals as a line of text. The totals must start at zero and take each frame once, since the
 * means divide by the number of frames added.
 */
#include "cli/stats.h"

#include <cstdio>

namespace {

void add_counts(COMPONENT_TOTALS* totals, varnel::CHANNEL_COUNTS counts) {
    totals->values_before += counts.values_before;
    totals->values_after += counts.values_after;
}

// Starting with 100.0 keeps the division in floating point: 5 of 8 gives 62.5. A whole of 0 gives
// 0.0 instead of a division by zero.
double percent(int64_t part, int64_t whole) {
    return whole > 0 ? 100.0 * part / whole : 0.0;
}

double mean(int64_t sum, int64_t frames) {
    return frames > 0 ? double(sum) / frames : 0.0;
}

// Empty without the time axis, so callers append it unconditionally.
std::string held_part(int64_t held, int64_t pixels, bool time_axis) {
    if (!time_axis) return "";
    char text[32];
    std::snprintf(text, sizeof text, ", held %.1f%%", percent(held, pixels));
    return text;
}

}  // namespace

void add_frame_stats(STREAM_STATS* totals, const varnel::REDUCE_STATS& frame, int64_t pixels) {
    ++totals->frames;
    totals->pixels += pixels;
    totals->pixels_held += frame.pixels_held;
    add_counts(&totals->y, frame.y);
    add_counts(&totals->cb, frame.cb);
    add_counts(&totals->cr, frame.cr);
}

std::string frame_stats_line(int64_t frame, const varnel::REDUCE_STATS& stats, int64_t pixels,
                             bool time_axis) {
    char text[160];
    // int64_t may be plain long, so the cast makes the argument match %lld.
    std::snprintf(text, sizeof text, "frame %lld: Y %d -> %d, Cb %d -> %d, Cr %d -> %d",
                  static_cast<long long>(frame), stats.y.values_before, stats.y.values_after,
                  stats.cb.values_before, stats.cb.values_after, stats.cr.values_before,
                  stats.cr.values_after);
    return text + held_part(stats.pixels_held, pixels, time_axis);
}

// With no frames added, the means and the held share come out as 0.0.
std::string stream_stats_line(const STREAM_STATS& totals, bool time_axis) {
    const int64_t n = totals.frames;
    char text[200];
    std::snprintf(text, sizeof text,
                  "%lld frames, distinct values per frame on average: Y %.1f -> %.1f, "
                  "Cb %.1f -> %.1f, Cr %.1f -> %.1f",
                  static_cast<long long>(n), mean(totals.y.values_before, n),
                  mean(totals.y.values_after, n), mean(totals.cb.values_before, n),
                  mean(totals.cb.values_after, n), mean(totals.cr.values_before, n),
                  mean(totals.cr.values_after, n));
    // Divides summed held pixels by summed pixels, not averaging the frames' percentages.
    return text + held_part(totals.pixels_held, totals.pixels, time_axis);
}
