// The counting pass: how many pixels hold each value of each component.
#pragma once

#include <cstdint>

#include "reduce/counting.h"
#include "reduce/kernel_table.h"

namespace varnel {

// Adds the counts of the values of the n pixels taking part (all when
// `taking_part` is null) to `counts`; masks are served run by run.
void add_values(const PIXEL_YC* pixels, const uint8_t* taking_part, int32_t n,
                VALUE_COUNTS* counts);

// Its kernels, which add the counts of n pixels that all take part: a plain
// one, and one that takes two pixels at a time as three 32-bit words, in one
// table (reduce/kernel_table.h).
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

}  // namespace varnel
