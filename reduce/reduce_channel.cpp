#include "reduce/reduce_channel.h"

#include <algorithm>
#include <cstdlib>

namespace varnel {

namespace {

// Runs in ascending order of signed value; returns how many there are.
int collect_runs(const uint32_t* histogram, VALUE_RUN* runs) {
    int r = 0;
    for (int32_t value = INT16_MIN; value <= INT16_MAX; ++value) {
        const uint32_t count = histogram[uint16_t(value)];
        if (count != 0) runs[r++] = {value, count};
    }
    return r;
}

// Visiting order: most populous first, equal populations in ascending order
// of value. A counting sort on the populations below BUCKETS does nearly all
// of the work; the runs above it, at most N / BUCKETS of them, are then sorted
// by comparison among themselves.
void order_by_population(const VALUE_RUN* runs, int r, uint32_t* order) {
    constexpr uint32_t BUCKETS = 2048;
    const auto bucket = [](uint32_t count) { return std::min(count, BUCKETS - 1); };
    uint32_t next[BUCKETS] = {};
    for (int i = 0; i < r; ++i)
        ++next[bucket(runs[i].count)];
    const uint32_t crowded = next[BUCKETS - 1];
    uint32_t position = 0;
    for (uint32_t b = BUCKETS; b-- > 0;) {
        const uint32_t size = next[b];
        next[b] = position;
        position += size;
    }
    for (int i = 0; i < r; ++i)
        order[next[bucket(runs[i].count)]++] = uint32_t(i);
    std::sort(order, order + crowded, [runs](uint32_t a, uint32_t b) {
        return runs[a].count != runs[b].count ? runs[a].count > runs[b].count : a < b;
    });
}

// The largest population that a run of population `absorber` lets pass:
// `count` passes while count * 100 / ratio, truncated, is not above it.
uint32_t passing_population(uint32_t absorber, int ratio) {
    if (ratio < 0) return UINT32_MAX;  // the quotient is never positive
    const int64_t limit = (int64_t(ratio) * (int64_t(absorber) + 1) - 1) / 100;
    return uint32_t(std::min<int64_t>(limit, UINT32_MAX));
}

// One step of a walk from the absorbing value `v`; false where the walk stops.
// A run absorbed before keeps its first absorber's value, but that value is
// still put to the distance test.
bool walk_step(VALUE_RUN& run, int32_t v, uint32_t passing, int threshold, int16_t* remap) {
    if (run.count > passing) return false;
    int16_t& current = remap[uint16_t(run.value)];
    if (std::abs(v - int32_t(current)) >= threshold) return false;
    if (run.count != 0) {
        current = int16_t(v);
        run.count = 0;
    }
    return true;
}

}  // namespace

CHANNEL_COUNTS reduce_channel(const uint32_t* histogram, int threshold, int ratio,
                              CHANNEL_SCRATCH* scratch, int16_t* remap) {
    VALUE_RUN* runs = scratch->runs;
    const int r = collect_runs(histogram, runs);
    for (int i = 0; i < r; ++i)
        remap[uint16_t(runs[i].value)] = int16_t(runs[i].value);
    if (ratio == 0) return {r, r};  // every walk stops at its first neighbour

    uint32_t* order = scratch->order;
    order_by_population(runs, r, order);
    for (int k = 0; k < r; ++k) {
        const int a = int(order[k]);
        if (runs[a].count == 0) continue;
        const int32_t v = runs[a].value;
        const uint32_t passing = passing_population(runs[a].count, ratio);
        for (int l = a - 1; l >= 0; --l) {
            if (!walk_step(runs[l], v, passing, threshold, remap)) break;
        }
        for (int l = a + 1; l < r; ++l) {
            if (!walk_step(runs[l], v, passing, threshold, remap)) break;
        }
    }
    const auto live = std::count_if(runs, runs + r, [](const VALUE_RUN& run) { return run.count; });
    return {r, int(live)};
}

}  // namespace varnel
