// The word-at-a-time value count against the plain one, on the same seeded
// random input; a mismatch names the seed, n and the first count that
// differs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "reduce/count_kernels.h"

namespace {

using namespace varnel;

// Runs of one value, the extremes, and values anywhere: the halves of a word
// must land in the right component's table whatever their sign.
PIXEL_YC random_pixel(std::mt19937& rng, const PIXEL_YC& before) {
    switch (rng() % 4) {
        case 0:
            return before;
        case 1:
            return {INT16_MIN, INT16_MAX, int16_t(-1)};
        case 2:
            return {int16_t(rng() % 8), int16_t(-int(rng() % 8)), int16_t(rng() % 3)};
        default:
            return {int16_t(rng()), int16_t(rng()), int16_t(rng())};
    }
}

std::string first_count_difference(const VALUE_COUNTS& expected, const VALUE_COUNTS& got) {
    const struct {
        const char* name;
        const uint32_t* e;
        const uint32_t* g;
    } tables[] = {
        {"y", expected.y, got.y}, {"cb", expected.cb, got.cb}, {"cr", expected.cr, got.cr}};
    for (const auto& t : tables) {
        for (int v = 0; v < VALUE_COUNT; ++v) {
            if (t.e[v] == t.g[v]) continue;
            return std::string(t.name) + " value " + std::to_string(int16_t(v)) + ": expected " +
                   std::to_string(t.e[v]) + ", got " + std::to_string(t.g[v]);
        }
    }
    return {};
}

TEST(CountKernels, WordsMatchPlainKernelOnRandomInput) {
    auto plain = std::make_unique<VALUE_COUNTS>();
    auto words = std::make_unique<VALUE_COUNTS>();
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::mt19937 rng(seed);
        const int32_t n = seed % 40 == 0 ? 100001 : int32_t(rng() % 70);
        std::vector<PIXEL_YC> pixels(n);
        PIXEL_YC previous = {0, 0, 0};
        for (PIXEL_YC& p : pixels)
            previous = p = random_pixel(rng, previous);
        // Both add to what is there: start them from the same non-zero counts.
        std::memset(plain.get(), 0, sizeof *plain);
        plain->cb[uint16_t(-5)] = 7;
        *words = *plain;
        add_value_counts_c(pixels.data(), n, plain.get());
        add_value_counts_words(pixels.data(), n, words.get());
        ASSERT_EQ(first_count_difference(*plain, *words), "") << "seed " << seed << ", n " << n;
    }
}

}  // namespace
