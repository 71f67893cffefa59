// The half-float conversions of hf64.h as kernels: a plain one, and ones for
// F16C beside AVX2 and for AVX-512 that must give the same output bit for
// bit, in one table (reduce/kernel_table.h). hf64_to_yc48() and
// hf64_from_yc48() run the fastest the processor has. Every x86 build builds
// the wider kernels; only a processor with their instructions may run them.
#pragma once

#include <cstdint>

#include "reduce/kernel_table.h"
#include "scale/hf64.h"

namespace varnel {

bool hf64_to_yc48_plain(const PIXEL_HF64* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part);
void hf64_from_yc48_plain(const PIXEL_YC* pixels, const PIXEL_YC* before,
                          const uint8_t* taking_part, const PIXEL_HF64* source, int32_t n,
                          PIXEL_HF64* out);
#ifdef __SSE2__
bool hf64_to_yc48_f16c(const PIXEL_HF64* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part);
void hf64_from_yc48_f16c(const PIXEL_YC* pixels, const PIXEL_YC* before, const uint8_t* taking_part,
                         const PIXEL_HF64* source, int32_t n, PIXEL_HF64* out);

bool hf64_to_yc48_avx512(const PIXEL_HF64* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part);
void hf64_from_yc48_avx512(const PIXEL_YC* pixels, const PIXEL_YC* before,
                           const uint8_t* taking_part, const PIXEL_HF64* source, int32_t n,
                           PIXEL_HF64* out);
#endif

// Each pair of kernels, one each way.
struct HF64_KERNEL {
    KERNEL_KIND kind;
    bool (*to_yc48)(const PIXEL_HF64* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part);
    void (*from_yc48)(const PIXEL_YC* pixels, const PIXEL_YC* before, const uint8_t* taking_part,
                      const PIXEL_HF64* source, int32_t n, PIXEL_HF64* out);
};

inline constexpr HF64_KERNEL HF64_KERNELS[] = {
    {KERNEL_KIND::PLAIN, hf64_to_yc48_plain, hf64_from_yc48_plain},
#ifdef __SSE2__
    {KERNEL_KIND::F16C, hf64_to_yc48_f16c, hf64_from_yc48_f16c},
    {KERNEL_KIND::AVX512, hf64_to_yc48_avx512, hf64_from_yc48_avx512},
#endif
};

}  // namespace varnel
