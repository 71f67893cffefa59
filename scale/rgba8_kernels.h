// The frame conversions of rgba8.h as kernels: a plain one, and ones for SSE2
// and AVX2 that must give the same output bit for bit. rgba_to_yc48() and
// rgba_from_yc48() run the fastest the CPU has. Every x86 build has SSE2 and
// builds the AVX2 kernels; only a CPU with AVX2 may run them.
#pragma once

#include <cstdint>

#include "scale/rgba8.h"

namespace varnel {

bool rgba_to_yc48_c(const PIXEL_RGBA* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part);
void rgba_from_yc48_c(const PIXEL_YC* pixels, const PIXEL_RGBA* source, int32_t n, PIXEL_RGBA* out);
#ifdef __SSE2__
bool rgba_to_yc48_sse2(const PIXEL_RGBA* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part);
void rgba_from_yc48_sse2(const PIXEL_YC* pixels, const PIXEL_RGBA* source, int32_t n,
                         PIXEL_RGBA* out);

bool cpu_has_avx2();
bool rgba_to_yc48_avx2(const PIXEL_RGBA* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part);
void rgba_from_yc48_avx2(const PIXEL_YC* pixels, const PIXEL_RGBA* source, int32_t n,
                         PIXEL_RGBA* out);
#endif

}  // namespace varnel
