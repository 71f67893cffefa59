// The value count's kernels against the plain one, on the same seeded random
// input: every entry of their table this processor runs, the others skipped;
// a mismatch names the kernel, the seed, n and the first count that differs.
// The kernels of split counts, every entry, the plain one among them, are
// held to the plain kernel of whole counts once their counters are gathered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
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

// Pixels with long runs of one value, pixels whose values alternate between
// two (each pair of counters sees one of them), and pixels with no runs.
std::vector<PIXEL_YC> split_fixture(std::mt19937& rng, int kind, int32_t n) {
    std::vector<PIXEL_YC> pixels(static_cast<size_t>(n));
    PIXEL_YC previous = {0, 0, 0};
    for (int32_t i = 0; i < n; ++i) {
        switch (kind) {
            case 0:
                if (rng() % 50 == 0) previous = {int16_t(rng()), int16_t(rng() % 9), INT16_MIN};
                pixels[size_t(i)] = previous;
                break;
            case 1:
                pixels[size_t(i)] = i % 2 ? PIXEL_YC{INT16_MAX, -1, 7} : PIXEL_YC{INT16_MIN, 0, 7};
                break;
            default:
                pixels[size_t(i)] = random_pixel(rng, previous);
                previous = pixels[size_t(i)];
        }
    }
    return pixels;
}

class SplitCountKernels : public KernelTest<SPLIT_COUNT_KERNEL> {};

// Counted in two calls, as a band counts its stretches, and gathered over all
// values: the counts of the plain kernel, and every counter zero again.
TEST_P(SplitCountKernels, GatherToThePlainCountsAndLeaveNothing) {
    const SPLIT_COUNT_KERNEL& kernel = GetParam();
    auto plain = std::make_unique<VALUE_COUNTS>();
    auto gathered = std::make_unique<VALUE_COUNTS>();
    auto table = std::make_unique<COUNT_TABLE>();
    std::memset(table.get(), 0, sizeof *table);
    table->split = true;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        const int kind = int(seed % 3);
        const int32_t n = seed % 20 == 0 ? 100003 : int32_t(rng() % 40);
        const std::vector<PIXEL_YC> pixels = split_fixture(rng, kind, n);
        const int32_t first = n == 0 ? 0 : int32_t(rng() % uint32_t(n + 1));
        std::memset(plain.get(), 0, sizeof *plain);
        std::memset(gathered.get(), 0, sizeof *gathered);
        add_value_counts_plain(pixels.data(), n, plain.get());
        kernel.add(pixels.data(), first, &table->split_counts);
        kernel.add(pixels.data() + first, n - first, &table->split_counts);
        gather_counts(table.get(), 0, VALUE_COUNT, ALL_VALUES, gathered.get());
        ASSERT_EQ(first_count_difference(*plain, *gathered), "")
            << kernel_kind_name(kernel.kind) << ", seed " << seed << ", kind " << kind << ", n "
            << n << ", first call " << first;
        const SPLIT_COUNTS& left = table->split_counts;
        ASSERT_TRUE(
            std::all_of(std::begin(left.y), std::end(left.y), [](uint32_t c) { return !c; }) &&
            std::all_of(std::begin(left.cb), std::end(left.cb), [](uint32_t c) { return !c; }) &&
            std::all_of(std::begin(left.cr), std::end(left.cr), [](uint32_t c) { return !c; }))
            << kernel_kind_name(kernel.kind) << ", seed " << seed
            << ": counters left after the gather";
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, SplitCountKernels, testing::ValuesIn(SPLIT_COUNT_KERNELS),
                         KIND_NAME());

// A gather over a range takes the values within it alone, from both halves of
// the 16-bit patterns and in slices as the sums take them; a second gather
// over all values takes the rest.
TEST(SplitCounts, GatherOverARangeLeavesTheValuesBeyondIt) {
    const std::vector<PIXEL_YC> pixels = {{-3, 100, 0}, {2, 100, 0},  {2, 101, -1},
                                          {9, 99, 0},   {-4, 100, 1}, {2, 5000, 0}};
    auto table = std::make_unique<COUNT_TABLE>();
    std::memset(table.get(), 0, sizeof *table);
    table->split = true;
    add_values(pixels.data(), nullptr, int32_t(pixels.size()), table.get());
    EXPECT_EQ(table->pixels, pixels.size());
    auto total = std::make_unique<VALUE_COUNTS>();
    std::memset(total.get(), 0, sizeof *total);
    const VALUE_RANGE range = {{-3, 99, -1}, {2, 101, 0}};
    for (int begin = 0; begin < VALUE_COUNT; begin += 1024)
        gather_counts(table.get(), begin, begin + 1024, range, total.get());
    auto expected = std::make_unique<VALUE_COUNTS>();
    std::memset(expected.get(), 0, sizeof *expected);
    expected->y[uint16_t(-3)] = 1;
    expected->y[2] = 3;
    expected->cb[99] = 1;
    expected->cb[100] = 3;
    expected->cb[101] = 1;
    expected->cr[uint16_t(-1)] = 1;
    expected->cr[0] = 4;
    EXPECT_EQ(first_count_difference(*expected, *total), "");
    gather_counts(table.get(), 0, VALUE_COUNT, ALL_VALUES, total.get());
    std::memset(expected.get(), 0, sizeof *expected);
    add_value_counts_plain(pixels.data(), int32_t(pixels.size()), expected.get());
    EXPECT_EQ(first_count_difference(*expected, *total), "");
}

// A mask is served run by run, in either layout: the pixels not taking part
// are not counted.
TEST(SplitCounts, MasksCountThePixelsTakingPartInEitherLayout) {
    std::mt19937 rng(5);
    const std::vector<PIXEL_YC> pixels = split_fixture(rng, 0, 1001);
    std::vector<uint8_t> mask(pixels.size());
    for (uint8_t& m : mask)
        m = rng() % 7 != 0;
    auto expected = std::make_unique<VALUE_COUNTS>();
    std::memset(expected.get(), 0, sizeof *expected);
    for (size_t i = 0; i < pixels.size(); ++i)
        if (mask[i]) add_value_counts_plain(&pixels[i], 1, expected.get());
    for (const bool split : {false, true}) {
        auto table = std::make_unique<COUNT_TABLE>();
        std::memset(table.get(), 0, sizeof *table);
        table->split = split;
        add_values(pixels.data(), mask.data(), int32_t(pixels.size()), table.get());
        auto total = std::make_unique<VALUE_COUNTS>();
        std::memset(total.get(), 0, sizeof *total);
        gather_counts(table.get(), 0, VALUE_COUNT, ALL_VALUES, total.get());
        EXPECT_EQ(first_count_difference(*expected, *total), "") << (split ? "split" : "whole");
        EXPECT_EQ(table->pixels, uint32_t(std::count(mask.begin(), mask.end(), 1)));
    }
}

}  // namespace
