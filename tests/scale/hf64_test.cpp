// The half-float pixels on the YC48 scale and back: the binary16 conversions
// against IEEE's rules (exact one way, nearest with ties to even the other,
// subnormals and overflow included), single pixels against the matrix with
// its rounding and clamping, the pixels that take no part, and a frame back
// with every unchanged pixel on its source's bits.
#include "scale/hf64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "scale/hf64_kernels.h"
#include "tests/support/kernel_tests.h"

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
    const std::vector<PIXEL_YC> before = pixels;
    pixels[3] = pixels[4] = {100, 100, 100};  // what the core may leave there
    pixels[5] = {2048, 0, 0};
    std::vector<PIXEL_HF64> out = source;
    hf64_from_yc48(pixels.data(), before.data(), taking_part.data(), out.data(), n, out.data());
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(std::memcmp(&out[i], &source[i], 8), 0) << "pixel " << i;
    const PIXEL_HF64 grey = {HALF, HALF, HALF, ONE};
    EXPECT_EQ(std::memcmp(&out[5], &grey, 8), 0);
}

// ---- The kernels ------------------------------------------------------------------

// Channels of every kind: any bits at all, ordinary values in 0-1 and above,
// and alphas of 0, below 0, tiny, opaque and not a number.
uint16_t random_channel(std::mt19937& rng) {
    switch (rng() % 4) {
        case 0:
            return uint16_t(rng());
        case 1:
            return half_of(float(rng() % 100000) / 50000.0f);
        default:
            return uint16_t(0x3000 + rng() % 0x1000);
    }
}

uint16_t random_alpha(std::mt19937& rng) {
    const uint16_t special[] = {ZERO, NEGATIVE_ZERO, 0xBC00,   0x0001,
                                ONE,  HALF,          INFINITE, NOT_A_NUMBER};
    return rng() % 3   ? uint16_t(rng() % 2 ? ONE : 0x3000 + rng() % 0xC00)
           : rng() % 2 ? special[rng() % 8]
                       : uint16_t(rng());
}

std::vector<PIXEL_HF64> random_pixels(size_t n, std::mt19937& rng) {
    std::vector<PIXEL_HF64> pixels(n);
    for (PIXEL_HF64& p : pixels)
        p = {random_channel(rng), random_channel(rng), random_channel(rng), random_alpha(rng)};
    return pixels;
}

// The same with runs of opaque pixels (alpha exactly 1.0), whole blocks of
// every kernel and runs that end inside one, among the others.
std::vector<PIXEL_HF64> random_pixels_with_opaque_runs(size_t n, std::mt19937& rng) {
    std::vector<PIXEL_HF64> pixels = random_pixels(n, rng);
    for (size_t run = 0; run < n; run += 64) {
        const size_t opaque = rng() % 2 ? 64 : rng() % 64;
        for (size_t i = run; i < std::min(run + opaque, n); ++i)
            pixels[i].a = ONE;
    }
    return pixels;
}

template <class T>
std::string first_difference(const T* a, const T* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(T)) != 0) return "element " + std::to_string(i);
    return {};
}

// Lengths around the blocks of every kernel, and starts off their alignment.
constexpr int32_t LENGTHS[] = {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 1000};

using Hf64Kernels = KernelTest<HF64_KERNEL>;

TEST_P(Hf64Kernels, ToYc48MatchesThePlainKernel) {
    std::mt19937 rng(21);
    // Every half as red, green and blue of opaque and half-transparent pixels,
    // taken in turn and in blocks of opaque ones alone.
    std::vector<PIXEL_HF64> all(0x10000 * 2), all_opaque(0x10000);
    for (uint32_t h = 0; h < 0x10000; ++h) {
        all[2 * h] = {uint16_t(h), uint16_t(h ^ 0x1234), uint16_t(~h), ONE};
        all[2 * h + 1] = {uint16_t(~h), uint16_t(h), uint16_t(h + 77), HALF};
        all_opaque[h] = {uint16_t(h + 5), uint16_t(~h), uint16_t(h ^ 0x4321), ONE};
    }
    const std::vector<PIXEL_HF64> random = random_pixels(300007, rng),
                                  opaque_runs = random_pixels_with_opaque_runs(300007, rng);
    const std::vector<PIXEL_HF64>* frames[] = {&all, &all_opaque, &random, &opaque_runs};
    for (const std::vector<PIXEL_HF64>* frame : frames) {
        for (const int32_t start : {0, 3}) {
            for (const int32_t length : LENGTHS) {
                const int32_t n = length == 1000 ? int32_t(frame->size()) - start : length;
                SCOPED_TRACE(testing::Message() << n << " pixels from " << start);
                std::vector<PIXEL_YC> plain(size_t(n) + 1), fast(size_t(n) + 1);
                std::vector<uint8_t> plain_part(size_t(n) + 1, 9), fast_part(size_t(n) + 1, 9);
                const PIXEL_HF64* in = frame->data() + start;
                const bool plain_every = hf64_to_yc48_plain(in, n, plain.data(), plain_part.data());
                const bool fast_every = GetParam().to_yc48(in, n, fast.data(), fast_part.data());
                ASSERT_EQ(plain_every, fast_every);
                ASSERT_EQ(first_difference(plain.data(), fast.data(), plain.size()), "");
                ASSERT_EQ(first_difference(plain_part.data(), fast_part.data(), plain.size()), "");
            }
        }
    }
}

// Runs of pixels left on their values before, runs changed and runs of
// both, so that blocks keep every pixel's bits, none or some; values of
// every size, in place and into another frame.
// Sources with and without runs of opaque pixels.
TEST_P(Hf64Kernels, FromYc48MatchesThePlainKernel) {
    std::mt19937 rng(22);
    const int32_t n = 200003;
    for (const bool opaque_runs : {false, true}) {
        SCOPED_TRACE(opaque_runs ? "with opaque runs" : "without opaque runs");
        const std::vector<PIXEL_HF64> source = opaque_runs
                                                   ? random_pixels_with_opaque_runs(size_t(n), rng)
                                                   : random_pixels(size_t(n), rng);
        std::vector<PIXEL_YC> before(source.size());
        std::vector<uint8_t> taking_part(source.size());
        hf64_to_yc48_plain(source.data(), n, before.data(), taking_part.data());
        std::vector<PIXEL_YC> pixels = before;
        const auto random_value = [&]() {
            switch (rng() % 3) {
                case 0:
                    return int16_t(rng());
                case 1:
                    return int16_t(int(rng() % 8200) - 100);
                default:
                    return int16_t(int(rng() % 4400) - 2200);
            }
        };
        constexpr size_t RUN = 40;
        for (size_t run = 0; run < pixels.size(); run += RUN) {
            const unsigned kind = rng() % 3;  // kept, changed, or either
            for (size_t i = run; i < std::min(run + RUN, pixels.size()); ++i)
                if (kind == 1 || (kind == 2 && rng() % 2))
                    pixels[i] = {random_value(), random_value(), random_value()};
        }
        for (const bool in_place : {false, true}) {
            for (const int32_t start : {0, 5}) {
                for (const int32_t length : LENGTHS) {
                    const int32_t count = length == 1000 ? n - start : length;
                    SCOPED_TRACE(testing::Message() << count << " pixels from " << start
                                                    << (in_place ? ", in place" : ""));
                    // Into another frame, every pixel must be written.
                    const std::vector<PIXEL_HF64> start_with =
                        in_place ? source
                                 : std::vector<PIXEL_HF64>(source.size(), {0x5A5A, 0x5A5A, 0, 0});
                    std::vector<PIXEL_HF64> plain = start_with, fast = start_with;
                    const PIXEL_HF64* from = source.data() + start;
                    const PIXEL_YC* values = pixels.data() + start;
                    const PIXEL_YC* values_before = before.data() + start;
                    const uint8_t* part = taking_part.data() + start;
                    hf64_from_yc48_plain(values, values_before, part,
                                         in_place ? plain.data() + start : from, count,
                                         plain.data() + start);
                    GetParam().from_yc48(values, values_before, part,
                                         in_place ? fast.data() + start : from, count,
                                         fast.data() + start);
                    ASSERT_EQ(first_difference(plain.data(), fast.data(), plain.size()), "");
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Simd, Hf64Kernels, kernels_beside_plain(HF64_KERNELS), KIND_NAME());
// A build without SSE2 has the plain kernels alone.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Hf64Kernels);

}  // namespace
