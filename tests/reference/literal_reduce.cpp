/*
 * Merges the values of each component into more frequent values close by, in a plain and slow way
 * that tests can compare a filter with. For each component in turn, pixel positions are sorted by
 * value, grouped into runs and the runs ordered by population; each run not yet absorbed then
 * walks to its lower and higher neighbours, writing its value over theirs until a limit stops it.
 * The sorts read through two shared pointers, so reductions must not overlap on different threads.
 * With a mask, the chosen pixels are merged apart and put back. Reported value counts are checked
 * by recounting the pixels.
 */
#include "tests/reference/literal_reduce.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

using namespace varnel;

namespace literal {

// Runs lie in ascending order of value, so neighbours in the array are the next lower and higher
// values. An absorbed run keeps its place and its start.
struct VALUE_RUN {
    int32_t start;  // position in `index` of the run's first pixel
    int32_t count;  // the run's population; 0 once it has been absorbed
};

// The comparators are handed only the two elements to compare; the pixels
// and runs they look into are reached through these.
const PIXEL_YC* compared_work = nullptr;
const VALUE_RUN* compared_runs = nullptr;

using COMPARATOR = int (*)(int32_t, int32_t);

// The 16-bit operands widen to int, so the difference, at most 65535 in size, cannot overflow.
int compare_y(int32_t a, int32_t b) {
    return compared_work[a].y - compared_work[b].y;
}

int compare_cb(int32_t a, int32_t b) {
    return compared_work[a].cb - compared_work[b].cb;
}

int compare_cr(int32_t a, int32_t b) {
    return compared_work[a].cr - compared_work[b].cr;
}

// The larger population first.
int compare_count(int32_t a, int32_t b) {
    return compared_runs[b].count - compared_runs[a].count;
}

void fill_identity(int32_t* array, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        array[i] = i;
}

// Turns a three-way comparison into the strict "less than" that the standard sorts require; equal
// elements must give false.
auto ascending(COMPARATOR compare) {
    return [compare](int32_t a, int32_t b) { return compare(a, b) < 0; };
}

// `index` lists pixel positions by value, `order` lists run numbers by population.
struct SCRATCH {
    std::vector<int32_t> index;
    std::vector<int32_t> order;
    std::vector<VALUE_RUN> runs;
};

struct CHANNEL {
    int16_t PIXEL_YC::*component;
    COMPARATOR compare;
    int threshold;
};

// count * 100 / ratio, truncated, must not exceed the absorbing population.
// A ratio of 0 lets nothing pass.
bool passes_population(int32_t count, int32_t absorber, int ratio) {
    // With ratio 60, a count of 31 gives 3100 / 60 = 51, so a population of 51 absorbs it and one
    // of 50 does not. The product is 64-bit because counts above 21474836 would overflow 32 bits.
    return ratio != 0 && int64_t(count) * 100 / ratio <= absorber;
}

// One step of a walk from the run of value v and population k to run l;
// false where the walk stops.
bool walk_step(PIXEL_YC* work, SCRATCH& s, const CHANNEL& c, int ratio, int32_t v, int32_t k,
               int32_t l, LITERAL_WALK_OUTCOMES& outcomes) {
    VALUE_RUN& run = s.runs[l];
    // Tested before the distance, so a run failing both counts as stopped on population. An
    // absorbed run has count 0 and passes at any ratio but 0.
    if (!passes_population(run.count, k, ratio)) {
        ++outcomes.stopped_on_population;
        return false;
    }
    // For an absorbed run this reads the value it was given, not its old one. With threshold 10,
    // if 112 has absorbed 105, a walk up from 100 sees 112 there, 12 away, and stops.
    const int32_t u = work[s.index[run.start]].*c.component;
    if (std::abs(v - u) >= c.threshold) {
        ++outcomes.stopped_on_distance;
        return false;
    }
    ++(run.count == 0 ? outcomes.passed_absorbed : outcomes.absorbed);
    for (int32_t j = run.start; j < run.start + run.count; ++j)
        work[s.index[j]].*c.component = int16_t(v);
    // The count is cleared last, as the tally and the loop above still need it.
    run.count = 0;
    return true;
}

// Groups the sorted positions into runs of equal value; returns their number.
int32_t build_runs(SCRATCH& s, int32_t n, COMPARATOR compare) {
    // A run closes where the next value differs: for 3 3 7, run 0 gets count 2 and run 1 starts at
    // 2. Needs n of at least 1.
    int32_t r = 0;
    s.runs[0].start = 0;
    for (int32_t i = 0; i + 1 < n; ++i) {
        if (compare(s.index[i], s.index[i + 1]) != 0) {
            s.runs[r].count = i + 1 - s.runs[r].start;
            s.runs[++r].start = i + 1;
        }
    }
    // No differing neighbour follows the last run, so it is closed here.
    s.runs[r].count = n - s.runs[r].start;
    return r + 1;
}

void reduce_channel(PIXEL_YC* work, int32_t n, const CHANNEL& c, int ratio, SCRATCH& s,
                    LITERAL_WALK_OUTCOMES& outcomes) {
    compared_work = work;
    // Refilled for each channel: the array starts as all zeros, and later holds the order of the
    // channel before.
    fill_identity(s.index.data(), n);
    std::sort(s.index.begin(), s.index.end(), ascending(c.compare));
    const int32_t r = build_runs(s, n, c.compare);

    // Equal populations keep ascending order of value.
    compared_runs = s.runs.data();
    // Run numbers ascend with value, which is the order the stable sort keeps for ties. Of 10 and
    // 12 with 4 pixels each, 10 walks first and at ratio 100 can absorb 12.
    fill_identity(s.order.data(), r);
    std::stable_sort(s.order.begin(), s.order.begin() + r, ascending(compare_count));

    for (int32_t k = 0; k < r; ++k) {
        const int32_t a = s.order[k];
        if (s.runs[a].count == 0) continue;
        const int32_t v = work[s.index[s.runs[a].start]].*c.component;
        // Fixed for both walks; absorbed pixels do not add to it. At ratio 50 a run of 10 absorbs
        // a run of 5 but still stops at a run of 6, which needs 12.
        const int32_t population = s.runs[a].count;
        for (int32_t l = a - 1; l >= 0; --l) {
            if (!walk_step(work, s, c, ratio, v, population, l, outcomes)) break;
        }
        for (int32_t l = a + 1; l < r; ++l) {
            if (!walk_step(work, s, c, ratio, v, population, l, outcomes)) break;
        }
    }
}

}  // namespace literal

void literal_reduce(PIXEL_YC* work, int32_t n, const REDUCE_SETTINGS& settings,
                    LITERAL_WALK_OUTCOMES* outcomes) {
    if (n <= 0) return;  // the passes need at least one pixel
    using namespace literal;
    // Sized for the worst case, where every pixel has a value of its own. `index` must have
    // exactly n entries, as it is sorted whole.
    SCRATCH s = {std::vector<int32_t>(size_t(n)), std::vector<int32_t>(size_t(n)),
                 std::vector<literal::VALUE_RUN>(size_t(n))};
    LITERAL_WALK_OUTCOMES seen = {};
    const CHANNEL channels[] = {{&PIXEL_YC::y, compare_y, settings.threshold_y},
                                {&PIXEL_YC::cb, compare_cb, settings.threshold_cb},
                                {&PIXEL_YC::cr, compare_cr, settings.threshold_cr}};
    for (const CHANNEL& c : channels)
        reduce_channel(work, n, c, settings.ratio, s, seen);
    // Added to what the caller has, so that totals can build up over several calls.
    if (outcomes) {
        outcomes->absorbed += seen.absorbed;
        outcomes->passed_absorbed += seen.passed_absorbed;
        outcomes->stopped_on_population += seen.stopped_on_population;
        outcomes->stopped_on_distance += seen.stopped_on_distance;
    }
}

void literal_reduce_taking_part(PIXEL_YC* work, const uint8_t* taking_part, int32_t n,
                                const REDUCE_SETTINGS& settings) {
    if (!taking_part) return literal_reduce(work, n, settings);
    std::vector<PIXEL_YC> part;
    for (int32_t i = 0; i < n; ++i)
        if (taking_part[i]) part.push_back(work[i]);
    literal_reduce(part.data(), int32_t(part.size()), settings);
    // Pixels go back in the order they were gathered, so one iterator pairs them up. If none takes
    // part, the merge returns at once and nothing is written.
    auto merged = part.begin();
    for (int32_t i = 0; i < n; ++i)
        if (taking_part[i]) work[i] = *merged++;
}

namespace {

int distinct_values(const PIXEL_YC* pixels, int32_t n, const uint8_t* taking_part,
                    int16_t PIXEL_YC::*component) {
    std::vector<bool> seen(65536);
    int count = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (taking_part && !taking_part[i]) continue;
        // Made unsigned to serve as an index: -1 becomes 65535, the last of the 65536 flags.
        const uint16_t value = uint16_t(pixels[i].*component);
        count += seen[value] ? 0 : 1;
        seen[value] = true;
    }
    return count;
}

}  // namespace

std::string merge_counts_difference(const PIXEL_YC* input, const PIXEL_YC* merged, int32_t n,
                                    const uint8_t* taking_part, const REDUCE_STATS& stats) {
    const struct {
        const char* name;
        int16_t PIXEL_YC::*component;
        varnel::CHANNEL_COUNTS counts;
    } channels[] = {{"y", &PIXEL_YC::y, stats.y},
                    {"cb", &PIXEL_YC::cb, stats.cb},
                    {"cr", &PIXEL_YC::cr, stats.cr}};
    for (const auto& c : channels) {
        const int before = distinct_values(input, n, taking_part, c.component);
        const int after = distinct_values(merged, n, taking_part, c.component);
        // An empty result means all three channels agree; otherwise the first that differs is
        // described.
        if (c.counts.values_before == before && c.counts.values_after == after) continue;
        std::ostringstream out;
        out << c.name << " values before/after " << c.counts.values_before << "/"
            << c.counts.values_after << ", expected " << before << "/" << after;
        return out.str();
    }
    return "";
}
