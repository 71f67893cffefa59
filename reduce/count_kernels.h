// The counting pass: how many pixels hold each value of each component.
//
// A frame is counted in one of two layouts. Whole counts keep one counter a
// value. Split counts keep SPLIT_COUNTERS counters of each value side by
// side, pixel i counting into counter i % SPLIT_COUNTERS: where a value
// repeats the pixel before, as two components in three of camera footage
// do, its increment does not wait on the one before it, while the counters
// of a value share its cache line.
#pragma once

#include <cstdint>

#include "reduce/counting.h"
#include "reduce/kernel_table.h"

namespace varnel {

// How many pixels hold each value of each component: what the merge reads,
// and whole counts.
struct VALUE_COUNTS {
    uint32_t y[VALUE_COUNT];
    uint32_t cb[VALUE_COUNT];
    uint32_t cr[VALUE_COUNT];
};

constexpr int SPLIT_COUNTERS = 4;

// Value v's counters are SPLIT_COUNTERS * uint16_t(v) on.
struct SPLIT_COUNTS {
    uint32_t y[SPLIT_COUNTERS * VALUE_COUNT];
    uint32_t cb[SPLIT_COUNTERS * VALUE_COUNT];
    uint32_t cr[SPLIT_COUNTERS * VALUE_COUNT];
};

// A counting band's table: all zero between frames, when it may change its
// layout, and then counted in one layout until it is gathered. Beside the
// counts, how many pixels they hold, and of the components of every
// REPEAT_SAMPLE-th pixel, how many were sampled and how many repeat the
// pixel before.
struct COUNT_TABLE {
    union {
        VALUE_COUNTS whole;
        SPLIT_COUNTS split_counts;
    };
    uint32_t pixels;
    uint32_t sampled;
    uint32_t repeated;
    bool split;
};

constexpr int32_t REPEAT_SAMPLE = 1024;

// The least and greatest value of each component (0 y, 1 cb, 2 cr).
struct VALUE_RANGE {
    int32_t low[3];
    int32_t high[3];
};

constexpr VALUE_RANGE ALL_VALUES = {{INT16_MIN, INT16_MIN, INT16_MIN},
                                    {INT16_MAX, INT16_MAX, INT16_MAX}};

// Adds the counts of the values of the n pixels taking part (all when
// `taking_part` is null) to the table, in its layout; masks are served run
// by run.
void add_values(const PIXEL_YC* pixels, const uint8_t* taking_part, int32_t n, COUNT_TABLE* table);

// The table's counts added to `total`, value by value, for the values from
// `begin` to `end` of each component (16-bit patterns, as tables indexed by
// value take them), and those counts zeroed; of split counts, only the values
// within `range`.
void gather_counts(COUNT_TABLE* table, int begin, int end, const VALUE_RANGE& range,
                   VALUE_COUNTS* total);

// The kernels of whole counts, which add the counts of n pixels that all take
// part: a plain one, and one that takes two pixels at a time as three 32-bit
// words, in one table (reduce/kernel_table.h).
void add_value_counts_plain(const PIXEL_YC* pixels, int32_t n, VALUE_COUNTS* counts);
void add_value_counts_words(const PIXEL_YC* pixels, int32_t n, VALUE_COUNTS* counts);

struct COUNT_KERNEL {
    KERNEL_KIND kind;
    void (*add)(const PIXEL_YC* pixels, int32_t n, VALUE_COUNTS* counts);
};

inline constexpr COUNT_KERNEL COUNT_KERNELS[] = {
    {KERNEL_KIND::PLAIN, add_value_counts_plain},
    {KERNEL_KIND::WORDS, add_value_counts_words},
};

// The kernels of split counts: a plain one, and one that takes two pixels at
// a time as three 32-bit words.
void add_split_counts_plain(const PIXEL_YC* pixels, int32_t n, SPLIT_COUNTS* counts);
void add_split_counts_words(const PIXEL_YC* pixels, int32_t n, SPLIT_COUNTS* counts);

struct SPLIT_COUNT_KERNEL {
    KERNEL_KIND kind;
    void (*add)(const PIXEL_YC* pixels, int32_t n, SPLIT_COUNTS* counts);
};

inline constexpr SPLIT_COUNT_KERNEL SPLIT_COUNT_KERNELS[] = {
    {KERNEL_KIND::PLAIN, add_split_counts_plain},
    {KERNEL_KIND::WORDS, add_split_counts_words},
};

}  // namespace varnel
