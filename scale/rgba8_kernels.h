// The frame conversions of rgba8.h as kernels: a plain one, and ones for
// SSE2, AVX2 and AVX-512 that must give the same output bit for bit.
// rgba_to_yc48() and rgba_from_yc48() run the fastest the CPU has. Every x86
// build has SSE2 and builds the AVX2 and AVX-512 kernels; only a CPU with
// those may run them.
#pragma once

#include <cstdint>

#include "reduce/processor.h"
#include "scale/rgba8.h"

namespace varnel {

bool rgba_to_yc48_c(const PIXEL_RGBA* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part);
void rgba_from_yc48_c(const PIXEL_YC* pixels, const PIXEL_RGBA* source, int32_t n, PIXEL_RGBA* out);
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

// Each kernel pair the build has, plain first, with whether this CPU runs
// it: the frame functions take the last it runs, the tests and benchmarks
// every one.
struct RGBA8_KERNELS {
    const char* name;
    bool (*cpu_runs)();
    bool (*to_yc48)(const PIXEL_RGBA*, int32_t, PIXEL_YC*, uint8_t*);
    void (*from_yc48)(const PIXEL_YC*, const PIXEL_RGBA*, int32_t, PIXEL_RGBA*);
};

bool every_cpu();

inline constexpr RGBA8_KERNELS RGBA8_KERNEL_SETS[] = {
    {"plain", every_cpu, rgba_to_yc48_c, rgba_from_yc48_c},
#ifdef __SSE2__
    {"sse2", every_cpu, rgba_to_yc48_sse2, rgba_from_yc48_sse2},
    {"avx2", cpu_has_avx2, rgba_to_yc48_avx2, rgba_from_yc48_avx2},
    {"avx512", cpu_has_avx512, rgba_to_yc48_avx512, rgba_from_yc48_avx512},
#endif
};

}  // namespace varnel
