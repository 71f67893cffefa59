// The half-float pixels on the YC48 scale and back: the binary16 conversions
// against IEEE's rules (exact one way, nearest with ties to even the other,
// subnormals and overflow included), single pixels against the matrix with
// its rounding and clamping, the pixels that take no part, and a frame back
// with every unchanged pixel on its source's bits.
#include "scale/hf64.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace varnel;

constexpr uint16_t ONE = 0x3C00, HALF = 0x3800, TWO = 0x4000, ZERO = 0, NEGATIVE_ZERO = 0x8000;
constexpr uint16_t INFINITE = 0x7C00, NOT_A_NUMBER = 0x7E00;

uint16_t half_of(float f) {
    return half_from_float(f);
}

TEST(HalfFloats, EveryHalfIsAFloatAndBackExactly) {
    for (uint32_t h = 0; h <= 0xFFFF; ++h) {
        const uint16_t half = uint16_t(h);
        const float f = float_from_half(half);
        if ((half & 0x7C00) == 0x7C00 && (half & 0x3FF)) {
            EXPECT_TRUE(std::isnan(f)) << std::hex << h;
            continue;
        }
        ASSERT_EQ(half_from_float(f), half) << std::hex << h;
        // Its value, from the fields, as IEEE defines it.
        const int exponent = (h >> 10) & 0x1F, fraction = h & 0x3FF;
        const double magnitude = exponent == 0x1F ? INFINITY
                                 : exponent == 0  ? std::ldexp(fraction, -24)
                                                  : std::ldexp(1024 + fraction, exponent - 25);
        ASSERT_EQ(double(f), (h & 0x8000) ? -magnitude : magnitude) << std::hex << h;
    }
}

// Between two neighbouring halves the float goes to the nearer, a tie to the
// one with an even fraction; a tie past the largest half is infinite.
TEST(HalfFloats, FloatsRoundToTheNearestHalfTiesToEven) {
    for (uint32_t h = 0; h < 0x7BFF; ++h) {
        const double low = float_from_half(uint16_t(h)), high = float_from_half(uint16_t(h + 1));
        const float middle = float((low + high) / 2);  // exact: 11 bits and one more
        ASSERT_EQ(double(middle), (low + high) / 2);
        const uint16_t even = (h & 1) ? uint16_t(h + 1) : uint16_t(h);
        ASSERT_EQ(half_of(middle), even) << std::hex << h;
        ASSERT_EQ(half_of(-middle), even | 0x8000) << std::hex << h;
        ASSERT_EQ(half_of(std::nextafter(middle, 0.0f)), h) << std::hex << h;
        ASSERT_EQ(half_of(std::nextafter(middle, INFINITY)), h + 1) << std::hex << h;
    }
    const struct {
        float value;
        uint16_t half;
    } cases[] = {
        {65504.0f, 0x7BFF},
        {65519.99f, 0x7BFF},
        {65520.0f, INFINITE},
        {1e9f, INFINITE},
        {-1e9f, 0x8000 | INFINITE},
        {INFINITY, INFINITE},
        {0x1p-25f, ZERO},
        {std::nextafter(0x1p-25f, 1.0f), 0x0001},
        {0x1p-40f, ZERO},
        {-0x1p-40f, NEGATIVE_ZERO},
        {1e-45f, ZERO},
        {0.1f, 0x2E66},
        {0x1.ff8p-15f, 0x03FF},
        {0x1.ff4p-15f, 0x03FE},
        {0x1.ffcp-15f, 0x0400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(half_of(c.value), c.half) << c.value;
    EXPECT_TRUE(std::isnan(float_from_half(half_of(NAN))));
}

TEST(Hf64Pixels, ToYc48WeighsTheUnpremultipliedColour) {
    const uint16_t QUARTER = 0x3400, TINY = 0x0C00;  // 0.25, 2^-12
    const struct {
        PIXEL_HF64 in;
        PIXEL_YC out;
    } cases[] = {
        {{ONE, ONE, ONE, ONE}, {4096, 0, 0}},
        {{ZERO, ZERO, ZERO, ONE}, {0, 0, 0}},
        {{HALF, HALF, HALF, HALF}, {4096, 0, 0}},  // white at half alpha
        {{QUARTER, QUARTER, QUARTER, HALF}, {2048, 0, 0}},
        {{ONE, ZERO, ZERO, ONE}, {1225, -691, 2048}},    // red: 1224.7, -691.2
        {{ZERO, ZERO, ONE, ONE}, {467, 2048, -333}},     // blue: 466.9, -333.0
        {{TWO, TWO, TWO, ONE}, {8192, 0, 0}},            // twice white
        {{TWO, TWO, TWO, HALF}, {16384, 0, 0}},          // four times, by the alpha
        {{0x5000, 0x5000, 0x5000, ONE}, {32767, 0, 0}},  // 32 times white: clamped
        {{0x5000, ZERO, ZERO, ONE}, {32767, -22117, 32767}},
        {{ZERO, ZERO, 0xD000, ONE}, {-14942, -32768, 10658}},  // -32: clamped below
        // Halves away from zero: 2^-12 of blue is Cb 0.5, of red less is Cr -0.5.
        {{ZERO, ZERO, TINY, ONE}, {0, 1, 0}},
        {{0x8C00, ZERO, ZERO, ONE}, {0, 0, -1}},
    };
    for (const auto& c : cases) {
        PIXEL_YC got;
        EXPECT_TRUE(yc48_from_hf64(c.in, &got)) << std::hex << c.in.r << " " << c.in.a;
        EXPECT_EQ(got.y, c.out.y) << std::hex << c.in.r << " " << c.in.b << " " << c.in.a;
        EXPECT_EQ(got.cb, c.out.cb) << std::hex << c.in.r << " " << c.in.b << " " << c.in.a;
        EXPECT_EQ(got.cr, c.out.cr) << std::hex << c.in.r << " " << c.in.b << " " << c.in.a;
    }
}

// Alpha 0 (of either sign) or below, or any component infinite or not a
// number: no part, zero values.
TEST(Hf64Pixels, PixelsWithoutAlphaOrWithNonFiniteComponentsTakeNoPart) {
    const PIXEL_HF64 cases[] = {
        {ONE, ONE, ONE, ZERO},     {ONE, ONE, ONE, NEGATIVE_ZERO}, {ONE, ONE, ONE, 0xBC00},
        {INFINITE, ONE, ONE, ONE}, {ONE, NOT_A_NUMBER, ONE, ONE},  {ONE, ONE, 0xFC00, ONE},
        {ONE, ONE, ONE, INFINITE}, {ONE, ONE, ONE, NOT_A_NUMBER},
    };
    for (const PIXEL_HF64& p : cases) {
        PIXEL_YC got = {1, 2, 3};
        EXPECT_FALSE(yc48_from_hf64(p, &got))
            << std::hex << p.r << " " << p.g << " " << p.b << " " << p.a;
        EXPECT_EQ(got.y | got.cb | got.cr, 0);
    }
    // The smallest alpha above 0 takes part.
    PIXEL_YC got;
    EXPECT_TRUE(yc48_from_hf64({0x0001, 0x0001, 0x0001, 0x0001}, &got));
    EXPECT_EQ(got.y, 4096);
}

TEST(Hf64Pixels, BackTakesTheInverseMatrixClampsBelowZeroAndPremultiplies) {
    const struct {
        PIXEL_YC in;
        uint16_t alpha;
        PIXEL_HF64 out;
    } cases[] = {
        {{4096, 0, 0}, ONE, {ONE, ONE, ONE, ONE}},
        {{4096, 0, 0}, HALF, {HALF, HALF, HALF, HALF}},
        {{8192, 0, 0}, ONE, {TWO, TWO, TWO, ONE}},
        {{0, 0, 0}, ONE, {ZERO, ZERO, ZERO, ONE}},
        {{-4096, 0, 0}, ONE, {ZERO, ZERO, ZERO, ONE}},
        // Red goes below 0; green is 0.185, blue 0.886.
        {{0, 2048, -2048}, ONE, {ZERO, 0x31EC, 0x3B17, ONE}},
        {{0, 2048, -2048}, HALF, {ZERO, 0x2DEC, 0x3717, HALF}},
    };
    for (const auto& c : cases) {
        const PIXEL_HF64 got = hf64_from_yc48(c.in, c.alpha);
        EXPECT_EQ(std::memcmp(&got, &c.out, sizeof got), 0)
            << c.in.y << " " << c.in.cb << " " << c.in.cr << ": got " << std::hex << got.r << " "
            << got.g << " " << got.b << " " << got.a;
    }
}

// Back into a frame: taking no part or left on its value, a pixel keeps its
// source's bits, even where the matrix would not give them back; a changed
// pixel takes its new colour.
TEST(Hf64Pixels, AFrameBackKeepsTheBitsOfEveryPixelLeftOnItsValue) {
    const std::vector<PIXEL_HF64> source = {
        {0x3A3B, 0x3555, 0x2E01, ONE},     // bits no YC48 value gives back
        {0x3A3B, 0x3555, 0x2E01, 0x3A00},  // the same, less opaque
        {0x4A00, 0x4900, 0x4800, ONE},     // beyond white: 12, 10, 8
        {0x1234, 0x5678, 0x9ABC, ZERO},    // transparent
        {NOT_A_NUMBER, ONE, ONE, ONE},     // not a number
        {ONE, ONE, ONE, ONE},              // changed below
    };
    const int32_t n = int32_t(source.size());
    std::vector<PIXEL_YC> pixels(source.size());
    std::vector<uint8_t> taking_part(source.size());
    EXPECT_FALSE(hf64_to_yc48(source.data(), n, pixels.data(), taking_part.data()));
    EXPECT_EQ(taking_part, (std::vector<uint8_t>{1, 1, 1, 0, 0, 1}));
    for (size_t i = 0; i < 3; ++i) {
        const PIXEL_HF64 back = hf64_from_yc48(pixels[i], source[i].a);
        EXPECT_NE(std::memcmp(&back, &source[i], 8), 0)
            << "the fixture's pixel " << i << " comes back as it was anyway";
    }
    pixels[3] = pixels[4] = {100, 100, 100};  // what the core may leave there
    pixels[5] = {2048, 0, 0};
    std::vector<PIXEL_HF64> out = source;
    hf64_from_yc48(pixels.data(), out.data(), n, out.data());
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(std::memcmp(&out[i], &source[i], 8), 0) << "pixel " << i;
    const PIXEL_HF64 grey = {HALF, HALF, HALF, ONE};
    EXPECT_EQ(std::memcmp(&out[5], &grey, 8), 0);
}

}  // namespace
