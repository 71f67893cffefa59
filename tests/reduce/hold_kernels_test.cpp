// The optimised remap and hold kernels against the plain ones, on the same
// seeded random input: every entry of their tables this processor runs, the
// others skipped; a mismatch names the kernel, the seed, the settings and the
// first differing pixel.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "reduce/hold_kernels.h"
#include "reduce/hold_lanes.h"
#include "reduce/remap.h"
#include "tests/support/kernel_tests.h"
#include "tests/support/pixel_difference.h"

namespace {

using namespace varnel;

struct KERNEL_OUTCOME {
    std::vector<PIXEL_YC> pixels, store;
    int32_t held;
};

int16_t random_value(std::mt19937& rng) {
    switch (rng() % 4) {
        case 0:
            return int16_t(rng());
        case 1:
            return int16_t(INT16_MAX - int(rng() % 4));
        case 2:
            return int16_t(INT16_MIN + int(rng() % 4));
        default:
            return int16_t(1000 + int(rng() % 40));
    }
}

// A previous output that is mostly close to the frame, so that holds and
// misses in every component both occur.
PIXEL_YC nearby(std::mt19937& rng, PIXEL_YC p) {
    if (rng() % 4 == 0) return {random_value(rng), random_value(rng), random_value(rng)};
    const auto near = [&](int16_t v) { return int16_t(v + int(rng() % 61) - 30); };
    return {near(p.y), near(p.cb), near(p.cr)};
}

void fill_random_remap(std::mt19937& rng, REMAP_TABLES* remap) {
    for (int v = 0; v < VALUE_COUNT; ++v) {
        remap->y[v] = int16_t(rng());
        remap->cb[v] = int16_t(v + int(rng() % 5));
        remap->cr[v] = int16_t(v ^ int(rng() % 3));
    }
}

// Lengths around the kernels' steps of 8 and 16 pixels and their tails, in
// turn, and now and then a large frame.
int32_t case_length(unsigned seed) {
    return seed % 50 == 0 ? 100003 : int32_t(seed % 70);
}

// The first pixel of a case lies this many pixels into its buffers, so that
// the kernels meet every alignment that runs of a mask begin at.
int32_t case_offset(unsigned seed) {
    return int32_t(seed % 4);
}

class RemapKernels : public KernelTest<REMAP_KERNEL> {};

TEST_P(RemapKernels, MatchesPlainKernelOnRandomInput) {
    const REMAP_KERNEL& kernel = GetParam();
    auto remap = std::make_unique<REMAP_TABLES>();
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::mt19937 rng(seed);
        fill_random_remap(rng, remap.get());
        const int32_t n = case_length(seed), at = case_offset(seed);
        std::vector<PIXEL_YC> frame(size_t(at + n));
        for (PIXEL_YC& p : frame)
            p = {random_value(rng), random_value(rng), random_value(rng)};
        // In place without a store slot, in place with one, into the slot alone.
        std::vector<PIXEL_YC> in_place = frame;
        remap_pixels_plain(in_place.data() + at, n, *remap, nullptr, true);
        for (const auto& [with_store, over_pixels] :
             {std::pair{false, true}, {true, true}, {true, false}}) {
            std::vector<PIXEL_YC> plain = frame, fast = frame;
            std::vector<PIXEL_YC> plain_store(frame.size()), fast_store(frame.size());
            remap_pixels_plain(plain.data() + at, n, *remap,
                               with_store ? plain_store.data() + at : nullptr, over_pixels);
            kernel.remap(fast.data() + at, n, *remap, with_store ? fast_store.data() + at : nullptr,
                         over_pixels);
            const std::string params = std::string(kernel_kind_name(kernel.kind)) + ", seed " +
                                       std::to_string(seed) + ", n " + std::to_string(n) +
                                       (with_store ? ", with" : ", without") + " a store slot" +
                                       (over_pixels ? ", in place" : ", the pixels left");
            ASSERT_EQ(first_difference(plain.data(), fast.data(), at + n), "") << params;
            ASSERT_EQ(first_difference(plain_store.data(), fast_store.data(), at + n), "")
                << params << ", in the store slot";
            ASSERT_EQ(first_difference(over_pixels ? fast.data() : frame.data(),
                                       over_pixels ? in_place.data() : fast.data(), at + n),
                      "")
                << params << ", the pixels";
            if (with_store) {
                ASSERT_EQ(first_difference(fast_store.data() + at, in_place.data() + at, n), "")
                    << params << ", the store slot against the remapped pixels";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, RemapKernels, kernels_beside_plain(REMAP_KERNELS), KIND_NAME());
// A build without SSE2 has the plain kernel alone.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RemapKernels);

int random_threshold(std::mt19937& rng) {
    const int edges[] = {INT32_MIN, -7, 0, 1, 2, 65535, 65536, 65537, INT32_MAX};
    return rng() % 3 == 0 ? edges[rng() % std::size(edges)] : int(rng() % 300);
}

class HoldKernels : public KernelTest<HOLD_KERNEL> {};

TEST_P(HoldKernels, MatchesPlainKernelOnRandomInput) {
    const HOLD_KERNEL& kernel = GetParam();
    auto remap = std::make_unique<REMAP_TABLES>();
    int64_t pixels = 0, held = 0;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        std::mt19937 rng(seed);
        for (int v = 0; v < VALUE_COUNT; ++v) {
            const bool scramble = seed % 2;
            remap->y[v] = int16_t(scramble ? rng() : v + int(rng() % 5));
            remap->cb[v] = int16_t(scramble ? rng() : v);
            remap->cr[v] = int16_t(v ^ int(rng() % 3));
        }
        const int32_t n = case_length(seed), at = case_offset(seed);
        const REDUCE_SETTINGS settings = {random_threshold(rng), random_threshold(rng),
                                          random_threshold(rng), 30, true};
        std::vector<PIXEL_YC> frame(size_t(at + n)), before(size_t(at + n));
        for (int32_t i = at; i < at + n; ++i) {
            frame[i] = {random_value(rng), random_value(rng), random_value(rng)};
            before[i] = nearby(rng, remap_pixel(*remap, frame[i]));
        }
        const auto run = [&](auto hold, bool in_place) {
            KERNEL_OUTCOME r = {frame, std::vector<PIXEL_YC>(frame.size()), 0};
            r.held = hold(r.pixels.data() + at, r.store.data() + at, before.data() + at, n, *remap,
                          settings, in_place);
            return r;
        };
        const KERNEL_OUTCOME plain = run(hold_still_pixels_plain, true);
        const KERNEL_OUTCOME fast = run(kernel.hold, true);
        // Leaving the pixels as they were, the kernel stores the same.
        const KERNEL_OUTCOME left = run(kernel.hold, false);
        const std::string params =
            std::string(kernel_kind_name(kernel.kind)) + ", seed " + std::to_string(seed) + ", n " +
            std::to_string(n) + ", thresholds " + std::to_string(settings.threshold_y) + " " +
            std::to_string(settings.threshold_cb) + " " + std::to_string(settings.threshold_cr);
        ASSERT_EQ(first_difference(plain.pixels.data(), fast.pixels.data(), at + n), "") << params;
        ASSERT_EQ(first_difference(plain.store.data(), fast.store.data(), at + n), "")
            << params << ", in the store slot";
        ASSERT_EQ(first_difference(plain.pixels.data() + at, plain.store.data() + at, n), "")
            << params << ", the store slot against the frame";
        ASSERT_EQ(plain.held, fast.held) << params;
        ASSERT_EQ(first_difference(left.pixels.data(), frame.data(), at + n), "")
            << params << ", the pixels left as they were";
        ASSERT_EQ(first_difference(left.store.data(), plain.store.data(), at + n), "")
            << params << ", in the store slot with the pixels left";
        ASSERT_EQ(left.held, plain.held) << params << ", with the pixels left";
        pixels += n;
        held += plain.held;
    }
    // The cases must exercise both verdicts.
    EXPECT_GT(held, 0);
    EXPECT_LT(held, pixels);
}

INSTANTIATE_TEST_SUITE_P(Kernels, HoldKernels, kernels_beside_plain(HOLD_KERNELS), KIND_NAME());
// A build without SSE2 has the plain kernel alone.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(HoldKernels);

#ifdef __SSE2__

// Frames too large to run here: every pixel held, in frames over 715,827,882
// pixels (three values a pixel, so the lanes' sum passes 32 bits) up to the
// largest a frame may be that the kernel takes eight pixels at a time.
TEST(HeldCount, OfHugeFramesFromTheLanes) {
    for (const int32_t n : {8, 715827888, 1000000000, INT32_MAX - 7}) {
        const int32_t lane = -int32_t(int64_t(n) * 3 / 4);  // the 3n values spread evenly
        const int32_t sums[4] = {lane, lane, lane, lane};
        EXPECT_EQ(held_from_lanes(sums), n) << n << " pixels";
    }
}

#endif

}  // namespace
