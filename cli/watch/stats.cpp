/*
 * Counts the distinct sample values of frames and turns the counts into report lines.
 * written_values() measures a frame's planes, add_frame_stats() adds that and the filter's own
 * counts to running sums, and stream_stats_line() divides the sums by the number of frames. The
 * sums must start at zero, and each frame must be added once for the means to hold.
 */
#include "cli/watch/stats.h"

#include <cstdio>
#include <vector>

namespace varnel::cli {

namespace {

// Multiplying by 100.0 first makes the division a floating one: 5 of 8 gives 62.5. An empty whole
// gives 0 instead of a division by zero.
double percent(int64_t part, int64_t whole) {
    return whole > 0 ? 100.0 * part / whole : 0.0;
}

double mean(int64_t sum, int64_t frames) {
    return frames > 0 ? double(sum) / frames : 0.0;
}

void add_counts(COMPONENT_TOTALS* totals, varnel::CHANNEL_COUNTS counts, int written) {
    totals->values_before += counts.values_before;
    totals->values_after += counts.values_after;
    totals->values_written += written;
}

// Samples of one or two (little-endian) bytes; the table covers every value
// the bytes can hold, in range or not.
int distinct_samples(const uint8_t* plane, size_t bytes, int depth) {
    // Depths above 8 take two bytes a sample and a table of 65536 flags; the others take one byte
    // and 256.
    const size_t sample_bytes = depth > 8 ? 2 : 1;
    std::vector<bool> seen(size_t(1) << (8 * sample_bytes));
    int distinct = 0;
    for (size_t at = 0; at + sample_bytes <= bytes; at += sample_bytes) {
        // The low byte comes first: 0x34 then 0x12 is read as 0x1234.
        const size_t value = sample_bytes == 1 ? plane[at] : plane[at] | plane[at + 1] << 8;
        if (seen[value]) continue;
        seen[value] = true;
        ++distinct;
    }
    return distinct;
}

std::string component_part(const char* name, int before, int after, int written) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %d -> %d (written %d)", name, before, after, written);
    return text;
}

std::string component_mean_part(const char* name, const COMPONENT_TOTALS& totals, int64_t frames) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %.1f -> %.1f (written %.1f)", name,
                  mean(totals.values_before, frames), mean(totals.values_after, frames),
                  mean(totals.values_written, frames));
    return text;
}

// The text brings its own leading comma, so callers append it unconditionally and get nothing
// extra without the time axis.
std::string held_part(int64_t held, int64_t pixels, bool time_axis) {
    if (!time_axis) return "";
    char text[32];
    std::snprintf(text, sizeof text, ", held %.1f%%", percent(held, pixels));
    return text;
}

}  // namespace

WRITTEN_VALUES written_values(const uint8_t* planes, const Y4M_STREAM& stream) {
    int counts[3];
    const uint8_t* plane = planes;
    for (int component = 0; component < 3; ++component) {
        const size_t bytes = stream.plane_bytes[component];
        counts[component] = bytes > 0 ? distinct_samples(plane, bytes, stream.layout.depth) : 1;
        // The planes lie back to back; a component without bytes leaves the pointer where it is.
        plane += bytes;
    }
    return {counts[0], counts[1], counts[2]};
}

void add_frame_stats(STREAM_STATS* totals, const varnel::REDUCE_STATS& frame,
                     const WRITTEN_VALUES& written, int64_t pixels) {
    ++totals->frames;
    // Pixels are summed beside the held ones, so the stream's share is of all pixels, not a mean
    // of the frames' percentages.
    totals->pixels += pixels;
    totals->pixels_held += frame.pixels_held;
    add_counts(&totals->y, frame.y, written.y);
    add_counts(&totals->cb, frame.cb, written.cb);
    add_counts(&totals->cr, frame.cr, written.cr);
}

std::string frame_stats_line(int64_t frame, const varnel::REDUCE_STATS& stats,
                             const WRITTEN_VALUES& written, int64_t pixels, bool time_axis) {
    return "frame " + std::to_string(frame) + ": " +
           component_part("Y", stats.y.values_before, stats.y.values_after, written.y) + ", " +
           component_part("Cb", stats.cb.values_before, stats.cb.values_after, written.cb) + ", " +
           component_part("Cr", stats.cr.values_before, stats.cr.values_after, written.cr) +
           held_part(stats.pixels_held, pixels, time_axis);
}

std::string stream_stats_line(const STREAM_STATS& totals, bool time_axis) {
    const int64_t n = totals.frames;
    return std::to_string(n) + " frames, distinct values per frame on average: " +
           component_mean_part("Y", totals.y, n) + ", " + component_mean_part("Cb", totals.cb, n) +
           ", " + component_mean_part("Cr", totals.cr, n) +
           held_part(totals.pixels_held, totals.pixels, time_axis);
}

}  // namespace varnel::cli
