// The remap of a plane of codes for AVX-512 VBMI: sixty-four codes a step,
// each looked up in the component's 256-byte table held in four registers by
// byte permutes rather than by a load for each, and the last codes under a
// mask. A unit of its own, built for AVX-512 F, BW and VBMI, run only where
// the processor has them.
#include "scale/yc48_codes_kernels.h"

#ifdef __SSE2__

#include <immintrin.h>

namespace varnel {

namespace {

constexpr size_t LANES = 64;

}  // namespace

void remap_codes_avx512_vbmi(const uint8_t* in, size_t n, const uint8_t* remap, uint8_t* out) {
    const __m512i quarter0 = _mm512_loadu_si512(remap), quarter1 = _mm512_loadu_si512(remap + 64),
                  quarter2 = _mm512_loadu_si512(remap + 128),
                  quarter3 = _mm512_loadu_si512(remap + 192);
    // Each permute takes its byte by the code's low seven bits from one half
    // of the table; the code's top bit says which half holds it.
    auto look_up = [&](__m512i codes) {
        const __m512i lower_half = _mm512_permutex2var_epi8(quarter0, codes, quarter1);
        const __m512i upper_half = _mm512_permutex2var_epi8(quarter2, codes, quarter3);
        return _mm512_mask_blend_epi8(_mm512_movepi8_mask(codes), lower_half, upper_half);
    };
    size_t i = 0;
    for (; i + LANES <= n; i += LANES)
        _mm512_storeu_si512(out + i, look_up(_mm512_loadu_si512(in + i)));
    if (i < n) {
        const __mmask64 live = ~__mmask64(0) >> (LANES - (n - i));
        _mm512_mask_storeu_epi8(out + i, live, look_up(_mm512_maskz_loadu_epi8(live, in + i)));
    }
}

}  // namespace varnel

#endif
