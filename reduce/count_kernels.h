// The counting pass's inner loop: how many pixels hold each value of each
// component, added to the counts. A plain kernel, which also skips the pixels
// that do not take part, and one for frames where all take part that must
// count the same.
#pragma once

#include <cstdint>

#include "reduce/reduce.h"

namespace varnel {

// `taking_part` may be null: all take part.
void add_value_counts_c(const PIXEL_YC* pixels, const uint8_t* taking_part, int32_t n,
                        VALUE_COUNTS* counts);

// Two pixels at a time, as three 32-bit words.
void add_value_counts_words(const PIXEL_YC* pixels, int32_t n, VALUE_COUNTS* counts);

}  // namespace varnel
