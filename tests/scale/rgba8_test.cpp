#include "scale/rgba8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "scale/rgba8_kernels.h"
#include "tests/support/kernel_tests.h"
#include "tests/support/pixel_difference.h"

namespace {

using namespace varnel;
using ::first_difference;  // of PIXEL_YC, beside those of RGBA pixels and masks below

constexpr int32_t COLOURS = 1 << 24;

// BT.601 on the YC48 scale, exactly.
constexpr double KR = 0.299, KB = 0.114, KG = 1 - KR - KB;
constexpr double YC48_PER_CODE = 4096.0 / 255;

PIXEL_RGBA colour(int32_t index, uint8_t alpha) {
    return {uint8_t(index >> 16), uint8_t(index >> 8), uint8_t(index), alpha};
}

std::string describe(PIXEL_RGBA p) {
    std::ostringstream out;
    out << "(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ", " << int(p.a) << ")";
    return out.str();
}

// Empty when the n pixels are the same.
std::string first_difference(const PIXEL_RGBA* expected, const PIXEL_RGBA* got, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        const PIXEL_RGBA e = expected[i], g = got[i];
        if (e.r != g.r || e.g != g.g || e.b != g.b || e.a != g.a)
            return "pixel " + std::to_string(i) + ": expected " + describe(e) + ", got " +
                   describe(g);
    }
    return {};
}

std::string first_difference(const uint8_t* expected, const uint8_t* got, int64_t n) {
    const auto [e, g] = std::mismatch(expected, expected + n, got);
    if (e == expected + n) return {};
    return "byte " + std::to_string(e - expected) + ": expected " + std::to_string(*e) + ", got " +
           std::to_string(*g);
}

// All 16,777,216 colours through the frame functions, a large block at a
// time: each lands within rounding of its exact value, greys have no colour,
// the components span the scale's whole range, and every colour and its
// alpha come back exactly.
TEST(Rgba8, EveryColourReturnsExactlyFromTheScale) {
    constexpr int32_t BLOCK = 1 << 20;
    std::vector<PIXEL_RGBA> in(BLOCK), back(BLOCK);
    std::vector<PIXEL_YC> yc(BLOCK);
    std::vector<uint8_t> taking_part(BLOCK);
    const std::vector<uint8_t> all_take_part(BLOCK, 1);
    PIXEL_YC low = {INT16_MAX, INT16_MAX, INT16_MAX}, high = {INT16_MIN, INT16_MIN, INT16_MIN};
    for (int32_t start = 0; start < COLOURS; start += BLOCK) {
        for (int32_t i = 0; i < BLOCK; ++i)
            in[i] = colour(start + i, uint8_t(1 + (start + i) % 255));
        rgba_to_yc48(in.data(), BLOCK, yc.data(), taking_part.data());
        ASSERT_EQ(first_difference(all_take_part.data(), taking_part.data(), BLOCK), "");
        for (int32_t i = 0; i < BLOCK; ++i) {
            const PIXEL_RGBA c = in[i];
            const PIXEL_YC p = yc[i];
            const double y = KR * c.r + KG * c.g + KB * c.b;
            const double exact[3] = {YC48_PER_CODE * y, YC48_PER_CODE * (c.b - y) / (2 - 2 * KB),
                                     YC48_PER_CODE * (c.r - y) / (2 - 2 * KR)};
            const int got[3] = {p.y, p.cb, p.cr};
            for (int k = 0; k < 3; ++k)
                ASSERT_LE(std::abs(got[k] - exact[k]), 0.6)
                    << "component " << k << " of " << describe(c);
            if (c.r == c.g && c.g == c.b) {
                ASSERT_TRUE(p.cb == 0 && p.cr == 0) << describe(c);
            }
            low = {std::min(low.y, p.y), std::min(low.cb, p.cb), std::min(low.cr, p.cr)};
            high = {std::max(high.y, p.y), std::max(high.cb, p.cb), std::max(high.cr, p.cr)};
        }
        rgba_from_yc48(yc.data(), in.data(), BLOCK, back.data());
        ASSERT_EQ(first_difference(in.data(), back.data(), BLOCK), "") << "from colour " << start;
    }
    const PIXEL_YC scale_low = {0, -2048, -2048}, scale_high = {4096, 2048, 2048};
    EXPECT_EQ(first_difference(&scale_low, &low, 1), "");
    EXPECT_EQ(first_difference(&scale_high, &high, 1), "");
}

// Each channel is the nearest code to the exact colour of a YC48 value within
// the scale's range (clamped where it lies off the cube), up to the weights'
// own rounding.
TEST(Rgba8, FilteredValuesComeBackAsTheNearestColour) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> luma(0, 4096), chroma(-2048, 2048);
    for (int i = 0; i < 1000000; ++i) {
        const PIXEL_YC p = {int16_t(luma(rng)), int16_t(chroma(rng)), int16_t(chroma(rng))};
        const double y = p.y / YC48_PER_CODE, cb = p.cb / YC48_PER_CODE, cr = p.cr / YC48_PER_CODE;
        const double exact[3] = {y + (2 - 2 * KR) * cr,
                                 y - (2 - 2 * KB) * KB / KG * cb - (2 - 2 * KR) * KR / KG * cr,
                                 y + (2 - 2 * KB) * cb};
        const PIXEL_RGBA c = rgb_from_yc48(p, 77);
        const int got[3] = {c.r, c.g, c.b};
        for (int k = 0; k < 3; ++k)
            ASSERT_LE(std::abs(got[k] - std::clamp(exact[k], 0.0, 255.0)), 0.52)
                << "channel " << k << " of " << p.y << " " << p.cb << " " << p.cr;
        ASSERT_EQ(c.a, 77);
    }
}

TEST(Rgba8, ValuesOffTheCubeClamp) {
    struct CASE {
        PIXEL_YC value;
        PIXEL_RGBA colour;
    };
    const CASE cases[] = {
        {{4096, 0, 0}, {255, 255, 255, 9}},
        {{4200, 0, 0}, {255, 255, 255, 9}},
        {{INT16_MAX, 0, 0}, {255, 255, 255, 9}},
        {{-300, 0, 0}, {0, 0, 0, 9}},
        {{INT16_MIN, 0, 0}, {0, 0, 0, 9}},
        {{2048, 2048, 2048}, {255, 0, 255, 9}},
        {{2048, -2048, -2048}, {0, 255, 0, 9}},
        {{INT16_MAX, INT16_MAX, INT16_MAX}, {255, 0, 255, 9}},
        {{INT16_MIN, 0, INT16_MIN}, {0, 0, 0, 9}},
        {{INT16_MAX, INT16_MIN, 0}, {255, 255, 0, 9}},
        {{0, INT16_MIN, INT16_MAX}, {255, 0, 0, 9}},
        {{INT16_MIN, INT16_MAX, INT16_MIN}, {0, 0, 255, 9}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value.y << " " << c.value.cb << " " << c.value.cr);
        const PIXEL_RGBA got = rgb_from_yc48(c.value, 9);
        EXPECT_EQ(first_difference(&c.colour, &got, 1), "");
    }
}

// A frame with alpha 0, 1, 254 and 255 throughout, converted, changed as a
// filter would change it, and converted back, for every length up to a few
// SSE2 blocks: the frame functions agree with the per-pixel ones, pixels with
// alpha 0 take no part and keep their four bytes, the others take part with
// their new colour and their own alpha, and `out` may be `source`.
TEST(Rgba8, TransparentPixelsKeepTheirBytesAndTheRestTakePart) {
    constexpr int32_t N = 41;
    const uint8_t alphas[] = {0, 1, 254, 255, 0, 0, 128};
    std::mt19937 rng(12);
    std::vector<PIXEL_RGBA> source(N);
    std::vector<PIXEL_YC> changed(N);
    for (int32_t i = 0; i < N; ++i) {
        source[i] = colour(int32_t(rng() % COLOURS), alphas[i % std::size(alphas)]);
        changed[i] = {int16_t(rng() % 4097), int16_t(int(rng() % 4097) - 2048),
                      int16_t(int(rng() % 4097) - 2048)};
    }
    for (int32_t n = 0; n <= N; ++n) {
        SCOPED_TRACE(testing::Message() << n << " pixels");
        std::vector<PIXEL_YC> yc(n), expected_yc(n);
        std::vector<uint8_t> taking_part(n), expected_taking_part(n);
        std::vector<PIXEL_RGBA> expected(n);
        for (int32_t i = 0; i < n; ++i) {
            const PIXEL_RGBA s = source[i];
            expected_yc[i] = yc48_from_rgb(s.r, s.g, s.b);
            expected_taking_part[i] = s.a != 0;
            expected[i] = s.a ? rgb_from_yc48(changed[i], s.a) : s;
            ASSERT_EQ(expected[i].a, s.a);
        }
        const bool every = rgba_to_yc48(source.data(), n, yc.data(), taking_part.data());
        EXPECT_EQ(every, n == 0);  // the first pixel is transparent
        EXPECT_EQ(first_difference(expected_yc.data(), yc.data(), n), "");
        EXPECT_EQ(first_difference(expected_taking_part.data(), taking_part.data(), n), "");

        std::vector<PIXEL_RGBA> out(n);
        rgba_from_yc48(changed.data(), source.data(), n, out.data());
        EXPECT_EQ(first_difference(expected.data(), out.data(), n), "");
        std::vector<PIXEL_RGBA> in_place(source.begin(), source.begin() + n);
        rgba_from_yc48(changed.data(), in_place.data(), n, in_place.data());
        EXPECT_EQ(first_difference(expected.data(), in_place.data(), n), "");
    }
}

// Whether every pixel took part, told from one transparent pixel anywhere:
// in an SSE2 block, at its edges, in the tail beyond the blocks.
TEST(Rgba8, TellsWhetherEveryPixelTookPart) {
    const struct {
        int32_t n;
        int32_t transparent;  // -1 for none
    } cases[] = {{0, -1}, {19, -1}, {19, 0}, {19, 7}, {19, 8}, {19, 15}, {19, 18}, {16, 15}};
    for (const auto& c : cases) {
        std::vector<PIXEL_RGBA> in(size_t(c.n), colour(0x336699, 255));
        if (c.transparent >= 0) in[size_t(c.transparent)].a = 0;
        std::vector<PIXEL_YC> yc(in.size());
        std::vector<uint8_t> taking_part(in.size());
        EXPECT_EQ(rgba_to_yc48(in.data(), c.n, yc.data(), taking_part.data()), c.transparent < 0)
            << c.n << " pixels, transparent at " << c.transparent;
    }
}

// Lengths around the blocks of eight, sixteen and thirty-two pixels, with
// tails that each narrower kernel takes a share of, and a few thousand.
constexpr int32_t LENGTHS[] = {0,  1,  7,  8,  9,  15, 16, 17, 23, 24, 25,
                               31, 32, 33, 47, 48, 55, 63, 64, 65, 95, 4099};

class Rgba8Kernels : public KernelTest<RGBA8_KERNEL> {
  protected:
    // The kernel against the plain one on the same n pixels from `in`.
    void expect_same_forward(const PIXEL_RGBA* in, int32_t n) {
        std::vector<PIXEL_YC> plain_yc(n), fast_yc(n);
        std::vector<uint8_t> plain_part(n), fast_part(n);
        const bool plain_every = rgba_to_yc48_plain(in, n, plain_yc.data(), plain_part.data());
        const bool fast_every = GetParam().to_yc48(in, n, fast_yc.data(), fast_part.data());
        ASSERT_EQ(plain_every, fast_every);
        ASSERT_EQ(first_difference(plain_yc.data(), fast_yc.data(), n), "");
        ASSERT_EQ(first_difference(plain_part.data(), fast_part.data(), n), "");
    }
};

// Every colour with random alpha, in blocks whose lengths are no multiple of
// the SIMD widths; then each length with every pixel opaque, with one
// transparent pixel at each place (in a block, at its edges, in the tail),
// and with alpha 0 mixed in at random.
TEST_P(Rgba8Kernels, ToYc48MatchesPlainKernel) {
    constexpr int32_t BLOCK = 1000003;
    std::mt19937 rng(13);
    std::vector<PIXEL_RGBA> in(BLOCK);
    for (int32_t start = 0; start < COLOURS; start += BLOCK) {
        const int32_t n = std::min(BLOCK, COLOURS - start);
        for (int32_t i = 0; i < n; ++i)
            in[i] = colour(start + i, rng() % 4 ? uint8_t(rng()) : 0);
        SCOPED_TRACE(testing::Message() << "from colour " << start);
        ASSERT_NO_FATAL_FAILURE(expect_same_forward(in.data(), n));
    }

    for (const int32_t n : LENGTHS) {
        std::vector<PIXEL_RGBA> opaque(n);
        for (auto& p : opaque)
            p = colour(int32_t(rng() % COLOURS), uint8_t(1 + rng() % 255));
        SCOPED_TRACE(testing::Message() << n << " pixels");
        ASSERT_NO_FATAL_FAILURE(expect_same_forward(opaque.data(), n));
        for (int32_t t = 0; t < std::min(n, 72); ++t) {
            std::vector<PIXEL_RGBA> one_transparent = opaque;
            one_transparent[t].a = 0;
            SCOPED_TRACE(testing::Message() << "transparent at " << t);
            ASSERT_NO_FATAL_FAILURE(expect_same_forward(one_transparent.data(), n));
        }
        std::vector<PIXEL_RGBA> mixed = opaque;
        for (auto& p : mixed)
            if (rng() % 4 == 0) p.a = 0;
        SCOPED_TRACE("alpha 0 at random");
        ASSERT_NO_FATAL_FAILURE(expect_same_forward(mixed.data(), n));
    }
}

// Random YC48 values (in range, near it and anywhere) with random sources,
// alpha 0 mixed in, both into another frame and in place: each length above,
// then random ones.
TEST_P(Rgba8Kernels, FromYc48MatchesPlainKernel) {
    std::mt19937 rng(14);
    const auto random_value = [&]() {
        switch (rng() % 4) {
            case 0:
                return int16_t(rng());
            case 1:
                return int16_t(rng() % 2 ? INT16_MAX - int(rng() % 4) : INT16_MIN + int(rng() % 4));
            case 2:
                return int16_t(int(rng() % 4400) - 2200);
            default:
                return int16_t(int(rng() % 4600) - 250);
        }
    };
    std::vector<int32_t> lengths(std::begin(LENGTHS), std::end(LENGTHS));
    for (unsigned seed = 1; seed <= 300; ++seed) {
        rng.seed(seed);
        lengths.push_back(seed % 50 == 0 ? 100003 : int32_t(rng() % 70));
    }
    for (const int32_t n : lengths) {
        std::vector<PIXEL_YC> pixels(n);
        std::vector<PIXEL_RGBA> source(n);
        for (int32_t i = 0; i < n; ++i) {
            pixels[i] = {random_value(), random_value(), random_value()};
            source[i] = colour(int32_t(rng() % COLOURS), rng() % 4 ? uint8_t(rng()) : 0);
        }
        SCOPED_TRACE(testing::Message() << n << " pixels");
        std::vector<PIXEL_RGBA> plain(n), fast(n), fast_in_place = source;
        rgba_from_yc48_plain(pixels.data(), source.data(), n, plain.data());
        GetParam().from_yc48(pixels.data(), source.data(), n, fast.data());
        GetParam().from_yc48(pixels.data(), fast_in_place.data(), n, fast_in_place.data());
        ASSERT_EQ(first_difference(plain.data(), fast.data(), n), "");
        ASSERT_EQ(first_difference(plain.data(), fast_in_place.data(), n), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Simd, Rgba8Kernels, kernels_beside_plain(RGBA8_KERNELS), KIND_NAME());
// A build without SSE2 has the plain kernels alone.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Rgba8Kernels);

}  // namespace
