#include "reduce/count_kernels.h"

#include <algorithm>
#include <cstring>

#include "reduce/pixel_words.h"
#include "reduce/runs.h"

namespace varnel {

namespace {

template <int K>
void count_word(uint32_t w, VALUE_COUNTS* counts) {
    ++component_table<low_component(K)>(counts)[low_half(w)];
    ++component_table<high_component(K)>(counts)[high_half(w)];
}

// Component q of a step's flat sequence y cb cr y cb cr ..., the step
// beginning on a multiple of SPLIT_COUNTERS pixels.
template <int Q>
void count_split(uint32_t value, SPLIT_COUNTS* counts) {
    ++component_table<Q % 3>(counts)[SPLIT_COUNTERS * value + Q / 3 % SPLIT_COUNTERS];
}

template <int K>
void count_split_word(uint32_t w, SPLIT_COUNTS* counts) {
    count_split<2 * K>(low_half(w), counts);
    count_split<2 * K + 1>(high_half(w), counts);
}

// Two pixels as add_value_counts_words() takes them, their words read before
// their counts are written; words K to K + 2 of a step, so that the pairs of
// a step take counters 0 and 1, then 2 and 3.
template <int K>
[[gnu::always_inline]] inline void count_split_pair(const PIXEL_YC* pair, SPLIT_COUNTS* counts) {
    const uint32_t w0 = load_word(pair, 0), w1 = load_word(pair, 1), w2 = load_word(pair, 2);
    count_split_word<K>(w0, counts);
    count_split_word<K + 1>(w1, counts);
    count_split_word<K + 2>(w2, counts);
}

// Chosen once, as the program or module loads.
const COUNT_KERNEL& CHOSEN_COUNT = fastest_kernel(COUNT_KERNELS);
const SPLIT_COUNT_KERNEL& CHOSEN_SPLIT_COUNT = fastest_kernel(SPLIT_COUNT_KERNELS);

// Every REPEAT_SAMPLE-th pixel's components against the pixel before.
void sample_repeats(const PIXEL_YC* pixels, int32_t n, COUNT_TABLE* table) {
    uint32_t repeated = 0, sampled = 0;
    for (int32_t i = 1; i < n; i += REPEAT_SAMPLE) {
        repeated += uint32_t(pixels[i].y == pixels[i - 1].y) +
                    uint32_t(pixels[i].cb == pixels[i - 1].cb) +
                    uint32_t(pixels[i].cr == pixels[i - 1].cr);
        sampled += 3;
    }
    table->repeated += repeated;
    table->sampled += sampled;
}

// The pixels are sampled a chunk at a time, right after the chunk is counted,
// while it is in cache.
constexpr int32_t SAMPLED_CHUNK = 4096;

void add_to_table(const PIXEL_YC* pixels, int32_t n, COUNT_TABLE* table) {
    table->pixels += uint32_t(n);
    for (int32_t from = 0; from < n; from += SAMPLED_CHUNK) {
        const int32_t length = std::min(SAMPLED_CHUNK, n - from);
        if (table->split) {
            CHOSEN_SPLIT_COUNT.add(pixels + from, length, &table->split_counts);
        } else {
            CHOSEN_COUNT.add(pixels + from, length, &table->whole);
        }
        sample_repeats(pixels + from, length, table);
    }
}

// Values from `begin` to `end` of one component: whole counts, or split
// counts that hold values low to high.
void gather_whole(uint32_t* counts, int begin, int end, uint32_t* total) {
    for (int v = begin; v < end; ++v) {
        total[v] += counts[v];
        counts[v] = 0;
    }
}

void gather_split(uint32_t* counts, int32_t low, int32_t high, int begin, int end,
                  uint32_t* total) {
    // The patterns of each half, below 32768 and from it, stand for
    // ascending signed values.
    for (const int half : {0, 32768}) {
        const int from_pattern = std::max(begin, half), to_pattern = std::min(end, half + 32768);
        if (from_pattern >= to_pattern) continue;
        const int32_t from = std::max<int32_t>(int16_t(from_pattern), low);
        const int32_t to = std::min<int32_t>(int16_t(to_pattern - 1), high);
        for (int32_t value = from; value <= to; ++value) {
            uint32_t* counters = counts + SPLIT_COUNTERS * uint16_t(value);
            uint32_t sum = 0;
            for (int k = 0; k < SPLIT_COUNTERS; ++k)
                sum += counters[k];
            // Lines of no counts are left as they are, never written back.
            if (sum == 0) continue;
            total[uint16_t(value)] += sum;
            std::fill_n(counters, SPLIT_COUNTERS, 0u);
        }
    }
}

}  // namespace

void add_values(const PIXEL_YC* pixels, const uint8_t* taking_part, int32_t n, COUNT_TABLE* table) {
    if (!taking_part) return add_to_table(pixels, n, table);
    for_each_run(
        n, [taking_part](int32_t i) { return taking_part[i] != 0; },
        [&](int32_t begin, int32_t end) { add_to_table(pixels + begin, end - begin, table); },
        [](int32_t) {});
}

void gather_counts(COUNT_TABLE* table, int begin, int end, const VALUE_RANGE& range,
                   VALUE_COUNTS* total) {
    if (!table->split) {
        gather_whole(table->whole.y, begin, end, total->y);
        gather_whole(table->whole.cb, begin, end, total->cb);
        gather_whole(table->whole.cr, begin, end, total->cr);
        return;
    }
    SPLIT_COUNTS& s = table->split_counts;
    gather_split(s.y, range.low[0], range.high[0], begin, end, total->y);
    gather_split(s.cb, range.low[1], range.high[1], begin, end, total->cb);
    gather_split(s.cr, range.low[2], range.high[2], begin, end, total->cr);
}

void add_value_counts_plain(const PIXEL_YC* pixels, int32_t n, VALUE_COUNTS* counts) {
    for (int32_t i = 0; i < n; ++i) {
        ++counts->y[uint16_t(pixels[i].y)];
        ++counts->cb[uint16_t(pixels[i].cb)];
        ++counts->cr[uint16_t(pixels[i].cr)];
    }
}

void add_value_counts_words(const PIXEL_YC* pixels, int32_t n, VALUE_COUNTS* counts) {
    int32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        // The counts may alias the pixels as far as the compiler knows: the
        // words are read before the first count is written, or each load
        // would wait for the stores before it.
        const uint32_t w0 = load_word(pixels + i, 0);
        const uint32_t w1 = load_word(pixels + i, 1);
        const uint32_t w2 = load_word(pixels + i, 2);
        count_word<0>(w0, counts);
        count_word<1>(w1, counts);
        count_word<2>(w2, counts);
    }
    add_value_counts_plain(pixels + i, n - i, counts);
}

void add_split_counts_plain(const PIXEL_YC* pixels, int32_t n, SPLIT_COUNTS* counts) {
    int32_t i = 0;
    for (; i + SPLIT_COUNTERS <= n; i += SPLIT_COUNTERS) {
        for (int k = 0; k < SPLIT_COUNTERS; ++k) {
            const PIXEL_YC& p = pixels[i + k];
            ++counts->y[SPLIT_COUNTERS * uint16_t(p.y) + k];
            ++counts->cb[SPLIT_COUNTERS * uint16_t(p.cb) + k];
            ++counts->cr[SPLIT_COUNTERS * uint16_t(p.cr) + k];
        }
    }
    for (; i < n; ++i) {
        ++counts->y[SPLIT_COUNTERS * uint16_t(pixels[i].y)];
        ++counts->cb[SPLIT_COUNTERS * uint16_t(pixels[i].cb)];
        ++counts->cr[SPLIT_COUNTERS * uint16_t(pixels[i].cr)];
    }
}

void add_split_counts_words(const PIXEL_YC* pixels, int32_t n, SPLIT_COUNTS* counts) {
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        count_split_pair<0>(pixels + i, counts);
        count_split_pair<3>(pixels + i + 2, counts);
    }
    add_split_counts_plain(pixels + i, n - i, counts);
}

}  // namespace varnel
