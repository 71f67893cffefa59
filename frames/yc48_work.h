// The room a frame driver converts a host's frame into.
#pragma once

#include <cstdint>

#include "reduce/reduce.h"

namespace varnel {

// Room for one frame on the core's scale: its pixels, and which take part.
struct YC48_WORK {
    PIXEL_YC* pixels;
    uint8_t* taking_part;
};

}  // namespace varnel
