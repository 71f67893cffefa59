// The code frames' hold kernels on the same seeded random input: every entry
// of their table this processor runs, the others skipped, against the loop
// that tests the codes' values; a mismatch names the kernel, the seed, the
// settings and the first differing pixel.
#include "reduce/code_hold_kernels.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "tests/support/kernel_tests.h"

namespace {

using namespace varnel;

// One component's values, strictly ascending, with gaps from 1 up.
void ascending_values(std::mt19937& rng, int16_t* values) {
    // The widest gap is drawn once per call, so some tables are dense and others sparse. With 256
    // codes the last value is at most -32768 + 63 + 255 * 256 = 32575, which still fits int16_t,
    // so the cast never wraps and the order stays ascending.
    const int widest_gap = 1 + int(rng() % 256);
    int value = INT16_MIN + int(rng() % 64);
    for (int code = 0; code < CODE_COUNT; ++code) {
        values[code] = int16_t(value);
        value += 1 + int(rng() % unsigned(widest_gap));
    }
}

// A third of the draws are edges: two int16_t values differ by at most 65535, so 65535 and 65536
// sit at and just past the largest difference, and the negative ones lie below any difference.
int random_threshold(std::mt19937& rng) {
    const int edges[] = {INT32_MIN, -7, 0, 1, 2, 65535, 65536, INT32_MAX};
    return rng() % 3 == 0 ? edges[rng() % std::size(edges)] : int(rng() % 700);
}

// One draw in five lands anywhere, the rest within 4 codes. The sum is clamped as int: code 2
// moved by -4 gives 0, where uint8_t arithmetic would wrap to 254.
uint8_t near_code(std::mt19937& rng, uint8_t code) {
    if (rng() % 5 == 0) return uint8_t(rng());
    return uint8_t(std::clamp(int(code) + int(rng() % 9) - 4, 0, 255));
}

// Three planes of n codes.
struct PLANES {
    std::array<std::vector<uint8_t>, 3> codes;

    explicit PLANES(int32_t n)
        : codes{std::vector<uint8_t>(n), std::vector<uint8_t>(n), std::vector<uint8_t>(n)} {}
    // The pointers lead into this object's own vectors, so a copy of the planes needs its own
    // call.
    CODE_PIXELS pixels() { return {codes[0].data(), codes[1].data(), codes[2].data()}; }
};

// What one run leaves behind: the frame filtered in place, the store slot it wrote and the count
// it returned.
struct KERNEL_OUTCOME {
    PLANES pixels, store;
    int32_t held;
};

// Where two runs first differ, or empty.
std::string first_difference(const KERNEL_OUTCOME& expected, const KERNEL_OUTCOME& got, int32_t n) {
    const char* names[] = {"y", "cb", "cr"};
    for (int32_t i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) {
            const struct {
                const char* what;
                int e, g;
            } places[] = {{"in place", expected.pixels.codes[c][i], got.pixels.codes[c][i]},
                          {"in the store slot", expected.store.codes[c][i], got.store.codes[c][i]}};
            for (const auto& p : places)
                if (p.e != p.g)
                    return "pixel " + std::to_string(i) + " " + names[c] + " " + p.what +
                           ": expected " + std::to_string(p.e) + ", got " + std::to_string(p.g);
        }
    }
    // Reached only when all codes agree, so a kernel that writes the right codes but miscounts
    // still fails.
    return expected.held == got.held
               ? ""
               : "held " + std::to_string(expected.held) + ", got " + std::to_string(got.held);
}

class CodeHoldKernels : public KernelTest<CODE_HOLD_KERNEL> {};

TEST_P(CodeHoldKernels, MatchesTheValuesLoopOnRandomInput) {
    const CODE_HOLD_KERNEL& kernel = GetParam();
    CODE_VALUES values;
    CODE_REMAP remap;
    CODE_HOLD_TABLES tables;
    int64_t pixels = 0, held = 0;
    // The generator restarts from each seed, so a reported seed can be replayed alone.
    for (unsigned seed = 1; seed <= 600; ++seed) {
        std::mt19937 rng(seed);
        ascending_values(rng, values.y);
        ascending_values(rng, values.cb);
        ascending_values(rng, values.cr);
        for (int code = 0; code < CODE_COUNT; ++code) {
            // Every third seed sends y and cb codes anywhere; otherwise cb maps to itself and y
            // stays near. The cr codes stay near in either case.
            const bool scramble = seed % 3 == 0;
            remap.y[code] = scramble ? uint8_t(rng()) : near_code(rng, uint8_t(code));
            remap.cb[code] = scramble ? uint8_t(rng()) : uint8_t(code);
            remap.cr[code] = near_code(rng, uint8_t(code));
        }
        const REDUCE_SETTINGS settings = {random_threshold(rng), random_threshold(rng),
                                          random_threshold(rng), 30, true};
        // The kernel sees the remap, values and thresholds only through these tables, so they are
        // rebuilt whenever a seed changes any of the three.
        build_code_hold_tables(remap, values, settings, &tables);

        // Chroma shared by pairs of neighbours everywhere, nowhere, or here
        // and there, so that the SSE2 kernel takes both of its ways.
        const int32_t n = seed % 50 == 0 ? 100003 : int32_t(rng() % 90);
        const unsigned sharing = seed % 3;
        PLANES frame(n), before(n);
        for (int32_t i = 0; i < n; ++i) {
            // Only odd pixels copy their left neighbour, which also keeps i - 1 from going below
            // 0. With sharing 2, about 7 pairs in 8 share.
            const bool shared = i % 2 && (sharing == 1 || (sharing == 2 && rng() % 8));
            for (int c = 0; c < 3; ++c)
                frame.codes[c][i] = c > 0 && shared ? frame.codes[c][i - 1] : uint8_t(rng());
            // The earlier frame is drawn around the remapped codes, not the raw ones; under a
            // scrambled remap, codes near the raw ones would seldom be close enough to hold.
            const uint8_t fresh[] = {remap.y[frame.codes[0][i]], remap.cb[frame.codes[1][i]],
                                     remap.cr[frame.codes[2][i]]};
            for (int c = 0; c < 3; ++c)
                before.codes[c][i] = near_code(rng, fresh[c]);
        }
        // The hold overwrites its frame, so each run gets a fresh copy and a zeroed store slot;
        // the earlier frame is shared by both runs.
        const auto run = [&](auto hold) {
            KERNEL_OUTCOME r = {frame, PLANES(n), 0};
            r.held = hold(r.pixels.pixels(), r.store.pixels(), before.pixels());
            return r;
        };
        const KERNEL_OUTCOME by_values = run([&](CODE_PIXELS p, CODE_PIXELS s, CODE_PIXELS b) {
            return hold_code_pixels_by_values(p, s, b, n, remap, values, settings);
        });
        const std::string params = "seed " + std::to_string(seed) + ", n " + std::to_string(n) +
                                   ", thresholds " + std::to_string(settings.threshold_y) + " " +
                                   std::to_string(settings.threshold_cb) + " " +
                                   std::to_string(settings.threshold_cr);
        const KERNEL_OUTCOME fast = run([&](CODE_PIXELS p, CODE_PIXELS s, CODE_PIXELS b) {
            return kernel.hold(p, s, b, n, tables);
        });
        ASSERT_EQ(first_difference(by_values, fast, n), "")
            << params << ", " << kernel_kind_name(kernel.kind) << " kernel";
        // Checking the reference is enough: the comparison above has already tied the kernel's
        // planes to it.
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(by_values.pixels.codes[c], by_values.store.codes[c])
                << params << ", store slot";
        pixels += n;
        held += by_values.held;
    }
    // The cases must exercise both verdicts.
    EXPECT_GT(held, 0);
    EXPECT_LT(held, pixels);
}

// The suite takes its cases from the table itself, so a kernel added there is tested without a
// change here.
INSTANTIATE_TEST_SUITE_P(Kernels, CodeHoldKernels, testing::ValuesIn(CODE_HOLD_KERNELS),
                         KIND_NAME());

}  // namespace
