// The optimised remap and hold kernels against the plain ones, on the same
// seeded random input; a mismatch names the seed, the settings and the first
// differing pixel.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "reduce/hold_kernels.h"
#include "reduce/remap.h"
#include "tests/support/pixel_difference.h"

namespace {

using namespace varnel;

struct KERNEL_RUN {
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

TEST(RemapKernels, WordsMatchPlainKernelOnRandomInput) {
    auto remap = std::make_unique<REMAP_TABLES>();
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::mt19937 rng(seed);
        fill_random_remap(rng, remap.get());
        const int32_t n = seed % 50 == 0 ? 100003 : int32_t(rng() % 70);
        std::vector<PIXEL_YC> frame(n);
        for (PIXEL_YC& p : frame)
            p = {random_value(rng), random_value(rng), random_value(rng)};
        for (const bool with_store : {false, true}) {
            std::vector<PIXEL_YC> plain = frame, words = frame;
            std::vector<PIXEL_YC> plain_store(n), words_store(n);
            remap_pixels_c(plain.data(), n, *remap, with_store ? plain_store.data() : nullptr);
            remap_pixels_words(words.data(), n, *remap, with_store ? words_store.data() : nullptr);
            const std::string params = "seed " + std::to_string(seed) + ", n " + std::to_string(n) +
                                       (with_store ? ", with" : ", without") + " a store slot";
            ASSERT_EQ(first_difference(plain.data(), words.data(), n), "") << params;
            ASSERT_EQ(first_difference(plain_store.data(), words_store.data(), n), "")
                << params << ", in the store slot";
        }
    }
}

#ifdef __SSE2__

int random_threshold(std::mt19937& rng) {
    const int edges[] = {INT32_MIN, -7, 0, 1, 2, 65535, 65536, 65537, INT32_MAX};
    return rng() % 3 == 0 ? edges[rng() % std::size(edges)] : int(rng() % 300);
}

TEST(HoldKernels, Sse2MatchesPlainKernelOnRandomInput) {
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
        const int32_t n = seed % 50 == 0 ? 100003 : int32_t(rng() % 70);
        const REDUCE_SETTINGS settings = {random_threshold(rng), random_threshold(rng),
                                          random_threshold(rng), 30, true};
        std::vector<PIXEL_YC> frame(n), before(n);
        for (int32_t i = 0; i < n; ++i) {
            frame[i] = {random_value(rng), random_value(rng), random_value(rng)};
            before[i] =
                nearby(rng, {remap->y[uint16_t(frame[i].y)], remap->cb[uint16_t(frame[i].cb)],
                             remap->cr[uint16_t(frame[i].cr)]});
        }
        const auto run = [&](auto kernel) {
            KERNEL_RUN r = {frame, std::vector<PIXEL_YC>(n), 0};
            r.held = kernel(r.pixels.data(), r.store.data(), before.data(), n, *remap, settings);
            return r;
        };
        const KERNEL_RUN plain = run(hold_still_pixels_c);
        const KERNEL_RUN fast = run(hold_still_pixels_sse2);
        const std::string params = "seed " + std::to_string(seed) + ", n " + std::to_string(n) +
                                   ", thresholds " + std::to_string(settings.threshold_y) + " " +
                                   std::to_string(settings.threshold_cb) + " " +
                                   std::to_string(settings.threshold_cr);
        ASSERT_EQ(first_difference(plain.pixels.data(), fast.pixels.data(), n), "") << params;
        ASSERT_EQ(first_difference(plain.store.data(), fast.store.data(), n), "")
            << params << ", in the store slot";
        ASSERT_EQ(first_difference(plain.pixels.data(), plain.store.data(), n), "")
            << params << ", the store slot against the frame";
        ASSERT_EQ(plain.held, fast.held) << params;
        pixels += n;
        held += plain.held;
    }
    // The cases must exercise both verdicts.
    EXPECT_GT(held, 0);
    EXPECT_LT(held, pixels);
}

// Frames too large to run here: every pixel held, in frames over 715,827,882
// pixels (three values a pixel, so the lanes' sum passes 32 bits) up to the
// largest a frame may be that the kernel takes eight pixels at a time.
TEST(HoldKernels, HeldCountOfHugeFramesFromTheLanes) {
    for (const int32_t n : {8, 715827888, 1000000000, INT32_MAX - 7}) {
        const int32_t lane = -int32_t(int64_t(n) * 3 / 4);  // the 3n values spread evenly
        const int32_t sums[4] = {lane, lane, lane, lane};
        EXPECT_EQ(held_from_lanes(sums), n) << n << " pixels";
    }
}

#endif

}  // namespace
