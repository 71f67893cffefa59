// The frame conversions of rgba8.h as kernels: a plain one, and ones for
// SSE2, AVX2 and AVX-512 that must give the same output bit for bit, in one
// table (reduce/kernel_table.h). rgba_to_yc48() and rgba_from_yc48() run the
// fastest the CPU has. Every x86 build has SSE2 and builds the AVX2 and
// AVX-512 kernels; only a CPU with those may run them.
#pragma once

#include <cstdint>

#include "reduce/kernel_table.h"
#include "scale/rgba8.h"

namespace varnel {

bool rgba_to_yc48_plain(const PIXEL_RGBA* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part);
void rgba_from_yc48_plain(const PIXEL_YC* pixels, const PIXEL_RGBA* source, int32_t n,
                          PIXEL_RGBA* out);
#ifdef __SSE2__
bool rgba_to_yc48_sse2(const PIXEL_RGBA* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part);
void rgba_from_yc48_sse2(const PIXEL_YC* pixels, const PIXEL_RGBA* source, int32_t n,
                         PIXEL_RGBA* out);

bool rgba_to_yc48_avx2(const PIXEL_RGBA* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part);
void rgba_from_yc48_avx2(const PIXEL_YC* pixels, const PIXEL_RGBA* source, int32_t n,
                         PIXEL_RGBA* out);

bool rgba_to_yc48_avx512(const PIXEL_RGBA* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part);
void rgba_from_yc48_avx512(const PIXEL_YC* pixels, const PIXEL_RGBA* source, int32_t n,
                           PIXEL_RGBA* out);
#endif

// Each pair of kernels, one each way.
struct RGBA8_KERNEL {
    KERNEL_KIND kind;
    bool (*to_yc48)(const PIXEL_RGBA* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part);
    void (*from_yc48)(const PIXEL_YC* pixels, const PIXEL_RGBA* source, int32_t n, PIXEL_RGBA* out);
};

inline constexpr RGBA8_KERNEL RGBA8_KERNELS[] = {
    {KERNEL_KIND::PLAIN, rgba_to_yc48_plain, rgba_from_yc48_plain},
#ifdef __SSE2__
    {KERNEL_KIND::SSE2, rgba_to_yc48_sse2, rgba_from_yc48_sse2},
    {KERNEL_KIND::AVX2, rgba_to_yc48_avx2, rgba_from_yc48_avx2},
    {KERNEL_KIND::AVX512, rgba_to_yc48_avx512, rgba_from_yc48_avx512},
#endif
};

}  // namespace varnel
