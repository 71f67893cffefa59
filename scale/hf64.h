// The successor host's own pixels, four IEEE half floats premultiplied by
// alpha, on the core's YC48 scale and back, with the RGBA path's matrix:
// BT.601, full range, 1.0 is Y 4096 and Cb, Cr span -2048 to 2048 between
// the primaries. Values beyond 0-1 go through the matrix as they are, as far
// as the signed 16-bit components reach.
//
// Every step is single precision in one fixed order with no fused
// multiply-add, so that every kernel gives the same bits: un-premultiplied,
// weighed, clamped to the 16-bit range and rounded to nearest with halves
// away from zero. Back, the inverse matrix, negative results clamped to 0,
// premultiplied again by the pixel's own alpha and rounded to the nearest
// half float, ties to even. A pixel whose alpha is 0 or less, or with a
// component that is NaN or infinite, takes no part and keeps its bits, and so
// does any pixel whose YC48 the filter left as it was.
#pragma once

#include <cstdint>

#include "reduce/reduce.h"

namespace varnel {

// The bits of four binary16 numbers in this order in memory.
struct PIXEL_HF64 {
    uint16_t r, g, b, a;
};
static_assert(sizeof(PIXEL_HF64) == 8);

// binary16 and binary32, exactly one way and rounded to nearest, ties to
// even, the other; a float beyond the largest half becomes infinite.
float float_from_half(uint16_t half);
uint16_t half_from_float(float value);

// One pixel on the YC48 scale: false, with `out` zero, when it takes no part.
bool yc48_from_hf64(PIXEL_HF64 p, PIXEL_YC* out);
// One YC48 value as a pixel of the given alpha bits.
PIXEL_HF64 hf64_from_yc48(PIXEL_YC p, uint16_t alpha);

// n pixels to the core's values, with the mask of those taking part; the
// others get zero values. True when every pixel takes part.
bool hf64_to_yc48(const PIXEL_HF64* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part);

// The filtered pixels back into `out`, with `source` the frame they came
// from and `before` and `taking_part` what hf64_to_yc48() made of it: a
// pixel that takes no part, or whose value is still its value before, keeps
// the source's bits; the others take their new colour with the source's
// alpha. `out` may be `source`.
void hf64_from_yc48(const PIXEL_YC* pixels, const PIXEL_YC* before, const uint8_t* taking_part,
                    const PIXEL_HF64* source, int32_t n, PIXEL_HF64* out);

}  // namespace varnel
