// The remap of a plane of 8-bit codes through its component's table, which
// the code-value path runs when the frame is filtered without the time axis:
// a plain kernel and one that looks the table up in registers on AVX-512
// VBMI, giving the same bytes, in one table (reduce/kernel_table.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "reduce/kernel_table.h"

namespace varnel {

void remap_codes_plain(const uint8_t* in, size_t n, const uint8_t* remap, uint8_t* out);
#ifdef __SSE2__
void remap_codes_avx512_vbmi(const uint8_t* in, size_t n, const uint8_t* remap, uint8_t* out);
#endif

struct CODE_REMAP_KERNEL {
    KERNEL_KIND kind;
    void (*remap)(const uint8_t* in, size_t n, const uint8_t* remap, uint8_t* out);
};

inline constexpr CODE_REMAP_KERNEL CODE_REMAP_KERNELS[] = {
    {KERNEL_KIND::PLAIN, remap_codes_plain},
#ifdef __SSE2__
    {KERNEL_KIND::AVX512_VBMI, remap_codes_avx512_vbmi},
#endif
};

}  // namespace varnel
