// The fixed-point weights of the RGBA conversions, shared by the per-pixel
// functions and the SIMD kernels. Everything is constant and in an anonymous
// namespace, so that the AVX2 kernels' translation unit, built with other
// instructions, shares no out-of-line code with the others.
#pragma once

#include <cstdint>

namespace varnel {
namespace {

// BT.601 weights.
constexpr double KR = 0.299;
constexpr double KB = 0.114;
constexpr double KG = 1 - KR - KB;

constexpr int round_to_int(double x) {
    return int(x < 0 ? x - 0.5 : x + 0.5);
}

// Fixed-point weights of R, G and B in one component; each fits 16 bits, so
// that SSE2 multiplies and adds them a pair at a time.
struct WEIGHTS {
    int r, g, b;
};

// To YC48 the codes are scaled by 4096 / 255 with TO_BITS bits of fraction,
// and rounded to nearest. Green takes up the rounding of the other two, so
// that white is exactly 4096 and every grey has no colour.
constexpr int TO_BITS = 11;
constexpr double TO_SCALE = 4096.0 / 255 * (1 << TO_BITS);

constexpr WEIGHTS luma_weights() {
    const int r = round_to_int(KR * TO_SCALE), b = round_to_int(KB * TO_SCALE);
    return {r, round_to_int(TO_SCALE) - r - b, b};
}

// A colour difference weighs its own primary by 1/2 and the other two by
// minus their share of that, so that it spans -2048 to 2048; green again
// takes up the rounding.
constexpr int HALF_WEIGHT = round_to_int(TO_SCALE / 2);
constexpr int CB_WEIGHT_R = round_to_int(-KR / (2 * (1 - KB)) * TO_SCALE);
constexpr int CR_WEIGHT_B = round_to_int(-KB / (2 * (1 - KR)) * TO_SCALE);

constexpr WEIGHTS Y_WEIGHTS = luma_weights();
constexpr WEIGHTS CB_WEIGHTS = {CB_WEIGHT_R, -HALF_WEIGHT - CB_WEIGHT_R, HALF_WEIGHT};
constexpr WEIGHTS CR_WEIGHTS = {HALF_WEIGHT, -HALF_WEIGHT - CR_WEIGHT_B, CR_WEIGHT_B};

// Back to codes, YC48 values are scaled by 255 / 4096 with FROM_BITS bits of
// fraction (so luma's factor is exact), and rounded to nearest.
constexpr int FROM_BITS = 16;
constexpr double FROM_SCALE = 255.0 / 4096 * (1 << FROM_BITS);
constexpr int Y_FROM = round_to_int(FROM_SCALE);
constexpr int R_FROM_CR = round_to_int(2 * (1 - KR) * FROM_SCALE);
constexpr int G_FROM_CB = round_to_int(-2 * KB * (1 - KB) / KG * FROM_SCALE);
constexpr int G_FROM_CR = round_to_int(-2 * KR * (1 - KR) / KG * FROM_SCALE);
constexpr int B_FROM_CB = round_to_int(2 * (1 - KB) * FROM_SCALE);

static_assert(((255 * (Y_WEIGHTS.r + Y_WEIGHTS.g + Y_WEIGHTS.b) + (1 << (TO_BITS - 1))) >>
               TO_BITS) == 4096);
static_assert(Y_WEIGHTS.g <= INT16_MAX && HALF_WEIGHT <= INT16_MAX);  // the largest weights
static_assert(Y_FROM * 4096 == 255 << FROM_BITS);
// The weighted sum of any three 16-bit values, rounded, stays within 32 bits.
constexpr long long FROM_ROUNDING = 1 << (FROM_BITS - 1);
static_assert(32768LL * (Y_FROM + B_FROM_CB) + FROM_ROUNDING < (1LL << 31) &&
              32768LL * (Y_FROM + R_FROM_CR) + FROM_ROUNDING < (1LL << 31) &&
              32768LL * (Y_FROM - G_FROM_CB - G_FROM_CR) + FROM_ROUNDING < (1LL << 31));

}  // namespace
}  // namespace varnel
