// The code frames' hold for AVX-512 VBMI: sixty-four pixels a step, every
// code looked up in registers by byte permutes over the tables' planes rather
// than by a load for each, and the last pixels under a mask, so that no other
// kernel finishes the band.
//
// A unit of its own, built for AVX-512 F, BW and VBMI, for the reasons the
// AVX2 hold kernel's unit gives: everything here but the entry point is
// private to this unit, and no template of the standard library is
// instantiated.
#include "reduce/code_hold_kernels.h"

#ifdef __SSE2__

#include <immintrin.h>

namespace varnel {

namespace {

constexpr int LANES = 64;

// A plane of 256 bytes in four registers: the two planes of each of three
// components take 24 of the 32.
struct PLANE {
    __m512i quarters[4];
};

struct COMPONENT_PLANES {
    PLANE fresh, lowest_close;
};

PLANE load_plane(const uint8_t* bytes) {
    PLANE p;
    for (int q = 0; q < 4; ++q)
        p.quarters[q] = _mm512_loadu_si512(bytes + q * LANES);
    return p;
}

// Each permute takes its byte by the code's low seven bits from one half of
// the plane; the code's top bit says which half holds it.
[[gnu::always_inline]] inline __m512i look_up(const PLANE& p, __m512i codes) {
    const __m512i lower_half = _mm512_permutex2var_epi8(p.quarters[0], codes, p.quarters[1]);
    const __m512i upper_half = _mm512_permutex2var_epi8(p.quarters[2], codes, p.quarters[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(codes), lower_half, upper_half);
}

// The lanes `live` of the plane at `at`; a whole step needs no mask.
template <bool WHOLE>
[[gnu::always_inline]] inline __m512i load(const uint8_t* at, __mmask64 live) {
    if constexpr (WHOLE) return _mm512_loadu_si512(at);
    return _mm512_maskz_loadu_epi8(live, at);
}

template <bool WHOLE>
[[gnu::always_inline]] inline void store(uint8_t* at, __mmask64 live, __m512i codes) {
    if constexpr (WHOLE) {
        _mm512_storeu_si512(at, codes);
    } else {
        _mm512_mask_storeu_epi8(at, live, codes);
    }
}

struct PASS {
    uint8_t* codes[3];
    uint8_t* stores[3];
    const uint8_t* stored_codes[3];
    COMPONENT_PLANES planes[3];
    __mmask64 may_hold;  // none where no pixel is held
};

// The pixels `live` of sixty-four from pixel i; how many were held.
template <bool WHOLE>
[[gnu::always_inline]] inline int32_t hold_step(const PASS& pass, int32_t i, __mmask64 live) {
    __m512i fresh[3], stored[3];
    __mmask64 hold = live & pass.may_hold;
    for (int c = 0; c < 3; ++c) {
        fresh[c] = look_up(pass.planes[c].fresh, load<WHOLE>(pass.codes[c] + i, live));
        stored[c] = load<WHOLE>(pass.stored_codes[c] + i, live);
        const __m512i higher = _mm512_max_epu8(fresh[c], stored[c]);
        const __m512i lower = _mm512_min_epu8(fresh[c], stored[c]);
        hold &= _mm512_cmpge_epu8_mask(lower, look_up(pass.planes[c].lowest_close, higher));
    }
    for (int c = 0; c < 3; ++c) {
        const __m512i o = _mm512_mask_blend_epi8(hold, fresh[c], stored[c]);
        store<WHOLE>(pass.codes[c] + i, live, o);
        store<WHOLE>(pass.stores[c] + i, live, o);
    }
    return __builtin_popcountll(hold);
}

}  // namespace

int32_t hold_code_pixels_avx512_vbmi(CODE_PIXELS pixels, CODE_PIXELS out, CODE_PIXELS before,
                                     int32_t n, const CODE_HOLD_TABLES& t) {
    PASS pass = {{pixels.y, pixels.cb, pixels.cr},
                 {out.y, out.cb, out.cr},
                 {before.y, before.cb, before.cr},
                 {},
                 t.none_held ? __mmask64(0) : ~__mmask64(0)};
    for (int c = 0; c < 3; ++c)
        pass.planes[c] = {load_plane(t.planes[c].fresh), load_plane(t.planes[c].lowest_close)};
    int32_t held = 0, i = 0;
    for (; i + LANES <= n; i += LANES)
        held += hold_step<true>(pass, i, ~__mmask64(0));
    if (i < n) held += hold_step<false>(pass, i, ~__mmask64(0) >> (LANES - (n - i)));
    return held;
}

}  // namespace varnel

#endif
