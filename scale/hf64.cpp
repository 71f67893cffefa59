// Built with -ffp-contract=off: no multiply and add may become one fused
// step, which would round once where the SIMD kernels round twice.
#include "scale/hf64.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scale/hf64_kernels.h"
#include "scale/hf64_weights.h"

namespace varnel {

namespace {

uint32_t bits_of(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float float_of(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool finite(uint16_t half) {
    return (half & HALF_EXPONENT) != HALF_EXPONENT;
}

bool takes_part(PIXEL_HF64 p) {
    return (p.a & HALF_SIGN) == 0 && (p.a & ~HALF_SIGN) != 0 && finite(p.r) && finite(p.g) &&
           finite(p.b) && finite(p.a);
}

float weigh(const FLOAT_WEIGHTS& w, float r, float g, float b) {
    return (r * w.r + g * w.g) + b * w.b;
}

// Clamped to the 16-bit range, then rounded to nearest, halves away from
// zero: the part cut off by truncation is exact.
int16_t component_of(float x) {
    x = std::min(std::max(x, HF_LOWEST), HF_HIGHEST);
    const float whole = std::trunc(x);
    const float part = x - whole;
    return int16_t(int(whole) + (part >= 0.5f) - (part <= -0.5f));
}

bool same(PIXEL_YC a, PIXEL_YC b) {
    return a.y == b.y && a.cb == b.cb && a.cr == b.cr;
}

}  // namespace

float float_from_half(uint16_t half) {
    const uint32_t sign = uint32_t(half & HALF_SIGN) << 16;
    uint32_t exponent = (half >> 10) & 0x1F;
    uint32_t fraction = half & 0x3FF;
    if (exponent == 0x1F)
        return float_of(sign | 0x7F800000 | fraction << 13 | (fraction ? 0x400000 : 0));
    if (exponent == 0) {
        if (fraction == 0) return float_of(sign);
        // A subnormal half is a normal float: shift its leading bit out.
        exponent = 1;
        while (!(fraction & 0x400)) {
            fraction <<= 1;
            --exponent;
        }
        fraction &= 0x3FF;
    }
    return float_of(sign | (exponent + 112) << 23 | fraction << 13);
}

uint16_t half_from_float(float value) {
    const uint32_t bits = bits_of(value);
    const uint16_t sign = uint16_t(bits >> 16 & HALF_SIGN);
    const uint32_t magnitude = bits & 0x7FFFFFFF;
    if (magnitude > 0x7F800000) return uint16_t(sign | 0x7E00 | (magnitude >> 13 & 0x3FF));
    // From 65520 on, the largest half and a half step more, it rounds up to
    // infinity.
    if (magnitude >= 0x477FF000) return uint16_t(sign | HALF_EXPONENT);
    if (magnitude < 0x38800000) {
        // Below the smallest normal half: a count of 2^-24, rounded in
        // integers.
        const uint32_t shift = 126 - (magnitude >> 23);
        if (shift > 24) return sign;
        const uint32_t significand = (magnitude & 0x7FFFFF) | 0x800000;
        uint32_t units = significand >> shift;
        const uint32_t rest = significand & ((1u << shift) - 1), half_unit = 1u << (shift - 1);
        units += rest > half_unit || (rest == half_unit && (units & 1));
        return uint16_t(sign | units);
    }
    // Rebias, and round the 13 bits that go to nearest, ties to even; a carry
    // runs into the exponent as it should.
    const uint32_t rounded = magnitude - ((127 - 15) << 23) + 0xFFF + (magnitude >> 13 & 1);
    return uint16_t(sign | rounded >> 13);
}

bool yc48_from_hf64(PIXEL_HF64 p, PIXEL_YC* out) {
    if (!takes_part(p)) {
        *out = {0, 0, 0};
        return false;
    }
    // One division a pixel: each channel times the reciprocal of alpha.
    const float inverse = 1.0f / float_from_half(p.a);
    const float r = float_from_half(p.r) * inverse, g = float_from_half(p.g) * inverse,
                b = float_from_half(p.b) * inverse;
    *out = {component_of(weigh(HF_Y, r, g, b)), component_of(weigh(HF_CB, r, g, b)),
            component_of(weigh(HF_CR, r, g, b))};
    return true;
}

PIXEL_HF64 hf64_from_yc48(PIXEL_YC p, uint16_t alpha) {
    const float y = float(p.y) * HF_FROM_Y, cb = float(p.cb), cr = float(p.cr);
    const float r = y + cr * HF_R_FROM_CR;
    const float g = (y + cb * HF_G_FROM_CB) + cr * HF_G_FROM_CR;
    const float b = y + cb * HF_B_FROM_CB;
    const float a = float_from_half(alpha);
    return {half_from_float(std::max(r, 0.0f) * a), half_from_float(std::max(g, 0.0f) * a),
            half_from_float(std::max(b, 0.0f) * a), alpha};
}

bool hf64_to_yc48_plain(const PIXEL_HF64* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part) {
    bool every = true;
    for (int32_t i = 0; i < n; ++i) {
        taking_part[i] = yc48_from_hf64(in[i], &out[i]);
        every &= taking_part[i] != 0;
    }
    return every;
}

// `out` may be `source`: each pixel is read before it is written.
void hf64_from_yc48_plain(const PIXEL_YC* pixels, const PIXEL_YC* before,
                          const uint8_t* taking_part, const PIXEL_HF64* source, int32_t n,
                          PIXEL_HF64* out) {
    for (int32_t i = 0; i < n; ++i) {
        const PIXEL_HF64 s = source[i];
        out[i] = taking_part[i] && !same(before[i], pixels[i]) ? hf64_from_yc48(pixels[i], s.a) : s;
    }
}

namespace {

// Chosen once, as the program or module loads.
const HF64_KERNEL& CHOSEN_HF64 = fastest_kernel(HF64_KERNELS);

}  // namespace

bool hf64_to_yc48(const PIXEL_HF64* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part) {
    return CHOSEN_HF64.to_yc48(in, n, out, taking_part);
}

void hf64_from_yc48(const PIXEL_YC* pixels, const PIXEL_YC* before, const uint8_t* taking_part,
                    const PIXEL_HF64* source, int32_t n, PIXEL_HF64* out) {
    CHOSEN_HF64.from_yc48(pixels, before, taking_part, source, n, out);
}

}  // namespace varnel
