// The test at the heart of the time axis: a pixel repeats the stored one
// where each of its components lies within its threshold of the stored one.
#pragma once

#include <cstdlib>

namespace varnel {

inline bool within_threshold(int value, int stored, int threshold) {
    return std::abs(value - stored) < threshold;
}

}  // namespace varnel
