// 8-bit RGBA pixels on the core's YC48 scale and back, for the hosts that
// hand over RGBA frames: Y 0-4096 from black to white, Cb and Cr -2048 to
// 2048, BT.601 weights, full range. Every RGB colour returns exactly, so that
// thresholds of 0 change nothing; alpha is never changed, and a pixel whose
// alpha is 0 takes no part in the filter.
//
// One 8-bit code is 4096 / 255, about 16 YC48 steps: a luma threshold of 50
// is about 3 codes of grey. Forward, each component lies within 0.6 of a
// step of its exact value (rounded to nearest, in fixed point, with white
// exactly 4096 and every grey at Cb = Cr = 0). Back, each channel of a value
// within the scale's range is the code nearest its exact colour, give or take
// 0.02 of a code, clamped to 0-255 where the value lies off the RGB cube.
// On x86 the frame functions run on AVX-512 or AVX2 where the CPU has it,
// else on SSE2, which every x86 build of the project asks for.
#pragma once

#include <cstdint>

#include "reduce/reduce.h"

namespace varnel {

// Bytes in this order in memory, as both RGBA hosts lay them out.
struct PIXEL_RGBA {
    uint8_t r, g, b, a;
};
static_assert(sizeof(PIXEL_RGBA) == 4);

// One colour, r, g and b 0-255, on the YC48 scale, and back with the given
// alpha; any 16-bit values come back clamped.
PIXEL_YC yc48_from_rgb(int r, int g, int b);
PIXEL_RGBA rgb_from_yc48(PIXEL_YC p, uint8_t alpha);

// n pixels to the core's values, with the mask of those taking part: 1 where
// alpha is not 0, else 0. True when every pixel takes part: the core may then
// be given no mask, which gives the same result on its faster paths.
bool rgba_to_yc48(const PIXEL_RGBA* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part);

// The filtered pixels back into `out`, with `source` the frame they came
// from: a pixel whose source has alpha 0 keeps the source's four bytes, the
// others take their new colour and the source's alpha. `out` may be `source`.
void rgba_from_yc48(const PIXEL_YC* pixels, const PIXEL_RGBA* source, int32_t n, PIXEL_RGBA* out);

}  // namespace varnel
