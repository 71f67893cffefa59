// The counting pass's inner loop: how many pixels hold each value of each
// component, added to the counts. Masks are served run by run.
#pragma once

#include <cstdint>

#include "reduce/reduce.h"

namespace varnel {

// A plain kernel, and one that takes two pixels at a time as three 32-bit
// words.
void add_value_counts_c(const PIXEL_YC* pixels, int32_t n, VALUE_COUNTS* counts);
void add_value_counts_words(const PIXEL_YC* pixels, int32_t n, VALUE_COUNTS* counts);

}  // namespace varnel
