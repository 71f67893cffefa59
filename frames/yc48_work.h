// The room a frame driver converts a host's frame into.
#pragma once

#include <cstdint>

#include "reduce/reduce.h"

namespace varnel {

// Room for one frame on the core's scale: its pixels, and which take part;
// for a driver that writes back only the pixels the filter changed, room for
// their values after it too, the pixels then keeping theirs before it.
struct YC48_WORK {
    PIXEL_YC* pixels;
    uint8_t* taking_part;
    PIXEL_YC* remapped = nullptr;
};

}  // namespace varnel
