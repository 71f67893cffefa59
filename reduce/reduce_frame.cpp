#include "reduce/reduce_frame.h"

#include <bit>
#include <cstring>

#include "reduce/allocation.h"
#include "reduce/time_axis.h"

namespace {

// The fixed tables of one call, about 1.9 MiB whatever the frame's size.
struct REDUCE_TABLES {
    uint32_t histogram_y[VALUE_COUNT];
    uint32_t histogram_cb[VALUE_COUNT];
    uint32_t histogram_cr[VALUE_COUNT];
    REMAP_TABLES remap;
    CHANNEL_SCRATCH channel;
};
static_assert(sizeof(REDUCE_TABLES) < 2 * 1024 * 1024);

void count_values(const PIXEL_YC* pixels, int32_t n, REDUCE_TABLES* t) {
    std::memset(t->histogram_y, 0, sizeof t->histogram_y);
    std::memset(t->histogram_cb, 0, sizeof t->histogram_cb);
    std::memset(t->histogram_cr, 0, sizeof t->histogram_cr);
    // Two pixels at a time, as three 32-bit words: fewer loads than six
    // 16-bit ones. The words split as a little-endian machine lays them out.
    static_assert(std::endian::native == std::endian::little);
    int32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        uint32_t w[3];
        std::memcpy(w, pixels + i, sizeof w);
        ++t->histogram_y[w[0] & 0xFFFF];
        ++t->histogram_cb[w[0] >> 16];
        ++t->histogram_cr[w[1] & 0xFFFF];
        ++t->histogram_y[w[1] >> 16];
        ++t->histogram_cb[w[2] & 0xFFFF];
        ++t->histogram_cr[w[2] >> 16];
    }
    for (; i < n; ++i) {
        ++t->histogram_y[uint16_t(pixels[i].y)];
        ++t->histogram_cb[uint16_t(pixels[i].cb)];
        ++t->histogram_cr[uint16_t(pixels[i].cr)];
    }
}

void remap_pixels(PIXEL_YC* pixels, int32_t n, const REMAP_TABLES& remap) {
    for (int32_t i = 0; i < n; ++i)
        pixels[i] = remap_pixel(remap, pixels[i]);
}

}  // namespace

bool reduce_frame(PIXEL_YC* pixels, int32_t n, const REDUCE_SETTINGS& settings, int32_t frame,
                  TIME_AXIS_HISTORY* history, REDUCE_STATS* stats) {
    if (n <= 0) return true;
    auto* t = static_cast<REDUCE_TABLES*>(reduce_allocator.allocate(sizeof(REDUCE_TABLES)));
    if (!t) return false;
    if (history && !reserve_history(history, size_t(n))) {
        reduce_allocator.release(t);
        return false;
    }

    count_values(pixels, n, t);
    const int ratio = settings.ratio;
    REDUCE_STATS seen = {
        reduce_channel(t->histogram_y, settings.threshold_y, ratio, &t->channel, t->remap.y),
        reduce_channel(t->histogram_cb, settings.threshold_cb, ratio, &t->channel, t->remap.cb),
        reduce_channel(t->histogram_cr, settings.threshold_cr, ratio, &t->channel, t->remap.cr), 0};
    if (history) {
        seen.pixels_held = apply_time_axis(pixels, n, t->remap, settings, frame, history);
    } else {
        remap_pixels(pixels, n, t->remap);
    }
    reduce_allocator.release(t);
    if (stats) *stats = seen;
    return true;
}
