// The value count's kernels against the plain one, on the same seeded random
// input: every entry of their table this processor runs, the others skipped;
// a mismatch names the kernel, the seed, n and the first count that differs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "reduce/count_kernels.h"
#include "tests/support/kernel_tests.h"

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

class CountKernels : public KernelTest<COUNT_KERNEL> {};

TEST_P(CountKernels, MatchesPlainKernelOnRandomInput) {
    const COUNT_KERNEL& kernel = GetParam();
    auto plain = std::make_unique<VALUE_COUNTS>();
    auto fast = std::make_unique<VALUE_COUNTS>();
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
        *fast = *plain;
        add_value_counts_plain(pixels.data(), n, plain.get());
        kernel.add(pixels.data(), n, fast.get());
        ASSERT_EQ(first_count_difference(*plain, *fast), "")
            << kernel_kind_name(kernel.kind) << ", seed " << seed << ", n " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, CountKernels, kernels_beside_plain(COUNT_KERNELS), KIND_NAME());

}  // namespace
