// The single-precision weights of the half-float conversions, shared by the
// per-pixel functions and the SIMD kernels, in an anonymous namespace so that
// the kernels' units, built with other instructions, share no code with the
// others.
#pragma once

#include <cstdint>

namespace varnel {
namespace {

// BT.601, as the RGBA conversions weigh it.
constexpr double HF_KR = 0.299;
constexpr double HF_KB = 0.114;
constexpr double HF_KG = 1 - HF_KR - HF_KB;
constexpr double HF_WHITE = 4096;

// To YC48: each component is (r * w.r + g * w.g) + b * w.b of the
// un-premultiplied colour, in that order.
struct FLOAT_WEIGHTS {
    float r, g, b;
};

constexpr FLOAT_WEIGHTS HF_Y = {float(HF_KR * HF_WHITE), float(HF_KG* HF_WHITE),
                                float(HF_KB* HF_WHITE)};
constexpr FLOAT_WEIGHTS HF_CB = {float(-HF_KR / (2 * (1 - HF_KB)) * HF_WHITE),
                                 float(-HF_KG / (2 * (1 - HF_KB)) * HF_WHITE), float(HF_WHITE / 2)};
constexpr FLOAT_WEIGHTS HF_CR = {float(HF_WHITE / 2), float(-HF_KG / (2 * (1 - HF_KR)) * HF_WHITE),
                                 float(-HF_KB / (2 * (1 - HF_KR)) * HF_WHITE)};

// Back: r = y * s + cr * r_cr, g = (y * s + cb * g_cb) + cr * g_cr,
// b = y * s + cb * b_cb, in those orders.
constexpr float HF_FROM_Y = float(1 / HF_WHITE);
constexpr float HF_R_FROM_CR = float(2 * (1 - HF_KR) / HF_WHITE);
constexpr float HF_G_FROM_CB = float(-2 * HF_KB * (1 - HF_KB) / HF_KG / HF_WHITE);
constexpr float HF_G_FROM_CR = float(-2 * HF_KR * (1 - HF_KR) / HF_KG / HF_WHITE);
constexpr float HF_B_FROM_CB = float(2 * (1 - HF_KB) / HF_WHITE);

// The 16-bit range the components are clamped to before rounding.
constexpr float HF_LOWEST = -32768.0f;
constexpr float HF_HIGHEST = 32767.0f;

// A half float's exponent bits, all set for infinities and NaNs, and its
// sign bit.
constexpr uint16_t HALF_EXPONENT = 0x7C00;
constexpr uint16_t HALF_SIGN = 0x8000;

}  // namespace
}  // namespace varnel
