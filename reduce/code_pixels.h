// A code frame's n pixels (reduce/code_frames.h) as three planes of n code
// values, one a pixel. The time axis's history keeps code frames in this
// form too, which is why reduce/reduce.h includes it.
#pragma once

#include <cstdint>

namespace varnel {

struct CODE_PIXELS {
    uint8_t* y;
    uint8_t* cb;
    uint8_t* cr;
};

}  // namespace varnel
