// Code frames through the core against the same frames as values through
// reduce_frame(): the code values that come out stand for the values that
// come out, and the statistics agree, over sequences that merge and hold, the
// code frames in as many bands as a seed picks, on threads of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "reduce/code_frames.h"
#include "reduce/frame_steps.h"
#include "tests/support/failing_allocator.h"
#include "tests/support/pixel_difference.h"
#include "threads/worker_pool.h"

namespace {

using namespace varnel;

struct CODE_FRAME {
    std::vector<uint8_t> y, cb, cr;
    CODE_PIXELS pixels() { return {y.data(), cb.data(), cr.data()}; }
};

// Ascending values with uneven gaps, so that a threshold covers a varying
// number of codes.
CODE_VALUES random_values(std::mt19937& rng) {
    CODE_VALUES v;
    for (int16_t* values : {v.y, v.cb, v.cr}) {
        int value = -3000 + int(rng() % 100);
        for (int code = 0; code < CODE_COUNT; ++code) {
            values[code] = int16_t(value);
            value += 1 + int(rng() % 40);
        }
    }
    return v;
}

// Codes around a few levels, so that merging and holding both act.
CODE_FRAME first_frame(std::mt19937& rng, int32_t n) {
    CODE_FRAME f = {std::vector<uint8_t>(n), std::vector<uint8_t>(n), std::vector<uint8_t>(n)};
    for (int32_t i = 0; i < n; ++i) {
        const int level = 40 * int(rng() % 5);
        f.y[i] = uint8_t(level + rng() % 12);
        f.cb[i] = uint8_t(255 - level - rng() % 8);
        f.cr[i] = uint8_t(level / 2 + rng() % 16);
    }
    return f;
}

// The frame after: most pixels move by a code or two, a few jump.
CODE_FRAME next_frame(std::mt19937& rng, CODE_FRAME f) {
    for (std::vector<uint8_t>* plane : {&f.y, &f.cb, &f.cr})
        for (uint8_t& code : *plane)
            code = rng() % 10 == 0 ? uint8_t(rng())
                                   : uint8_t(std::clamp(int(code) + int(rng() % 5) - 2, 0, 255));
    return f;
}

std::vector<PIXEL_YC> values_of(const CODE_FRAME& f, const CODE_VALUES& v) {
    std::vector<PIXEL_YC> pixels(f.y.size());
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = {v.y[f.y[i]], v.cb[f.cb[i]], v.cr[f.cr[i]]};
    return pixels;
}

CODE_COUNTS counts_of(const CODE_FRAME& f) {
    CODE_COUNTS counts = {};
    for (size_t i = 0; i < f.y.size(); ++i) {
        ++counts.y[f.y[i]];
        ++counts.cb[f.cb[i]];
        ++counts.cr[f.cr[i]];
    }
    return counts;
}

// A code frame as a front end runs it, without the hold when the history
// cannot be had; false when not even the tables can.
bool filter_code_frame(REDUCE_CONTEXT* context, CODE_FRAME* f, const CODE_VALUES& values,
                       const REDUCE_SETTINGS& settings, int32_t frame, REDUCE_STATS* stats) {
    const int32_t n = int32_t(f->y.size());
    const CODE_ROOM room = reserve_code_context(context, n, values, settings.time_axis);
    if (room == CODE_ROOM::NONE) return false;
    const CODE_REMAP* remap = merge_code_values(context, counts_of(*f), settings, stats);
    stats->pixels_held = 0;
    stats->time_axis_lost = settings.time_axis && room != CODE_ROOM::ALL;
    if (settings.time_axis && room == CODE_ROOM::ALL) {
        stats->pixels_held = apply_code_time_axis(context, f->pixels(), n, settings, frame);
        return true;
    }
    for (int32_t i = 0; i < n; ++i) {
        f->y[i] = remap->y[f->y[i]];
        f->cb[i] = remap->cb[f->cb[i]];
        f->cr[i] = remap->cr[f->cr[i]];
    }
    return true;
}

std::string stats_difference(const REDUCE_STATS& e, const REDUCE_STATS& g) {
    const struct {
        const char* name;
        int64_t e, g;
    } fields[] = {{"y before", e.y.values_before, g.y.values_before},
                  {"y after", e.y.values_after, g.y.values_after},
                  {"cb before", e.cb.values_before, g.cb.values_before},
                  {"cb after", e.cb.values_after, g.cb.values_after},
                  {"cr before", e.cr.values_before, g.cr.values_before},
                  {"cr after", e.cr.values_after, g.cr.values_after},
                  {"held", e.pixels_held, g.pixels_held},
                  {"time axis lost", e.time_axis_lost, g.time_axis_lost}};
    for (const auto& f : fields)
        if (f.e != f.g)
            return std::string(f.name) + ": expected " + std::to_string(f.e) + ", got " +
                   std::to_string(f.g);
    return "";
}

// 0: the caller's thread alone, as one band.
constexpr int BAND_COUNTS[] = {0, 1, 2, 3, 7, 64};

varnel::WORKER_POOL& banding_threads() {
    static varnel::WORKER_POOL pool(3);
    return pool;
}

TEST(CodeFrames, GiveWhatTheirValuesGiveThroughReduceFrame) {
    const REDUCE_SETTINGS settings_cases[] = {
        DEFAULT_SETTINGS,     {300, 300, 300, 100, true},  {120, 0, 60, 70, true},
        {0, 0, 0, 100, true}, {300, 300, 300, 100, false}, {60, 60, 60, 30, false},
        {1, 1, 1, 0, true},   {40, 500, 40, 100, true}};
    // In order, a jump, the jumped-to frame again, and on.
    const int32_t numbers[] = {0, 1, 2, 3, 9, 10, 10, 11};
    int64_t held = 0, merged = 0;
    for (unsigned seed = 1; seed <= 24; ++seed) {
        std::mt19937 rng(seed);
        const CODE_VALUES values = random_values(rng);
        const REDUCE_SETTINGS& settings = settings_cases[seed % std::size(settings_cases)];
        const int32_t n = seed % 6 == 0 ? 40000 : 1 + int32_t(rng() % 300);
        REDUCE_CONTEXT_OWNER in_codes, plain;
        const int bands = BAND_COUNTS[seed % std::size(BAND_COUNTS)];
        if (bands > 0) {
            set_reduce_executor(in_codes.get(), banding_threads().executor());
            set_reduce_bands(in_codes.get(), bands);
        }
        CODE_FRAME f = first_frame(rng, n);
        for (int32_t number : numbers) {
            const std::string where = "seed " + std::to_string(seed) + ", n " + std::to_string(n) +
                                      ", " + std::to_string(bands) + " bands, frame " +
                                      std::to_string(number);
            std::vector<PIXEL_YC> expected = values_of(f, values);
            REDUCE_STATS expected_stats, got_stats;
            ASSERT_TRUE(reduce_frame(plain.get(), expected.data(), nullptr, n, settings, number,
                                     &expected_stats));
            CODE_FRAME got = f;
            ASSERT_TRUE(
                filter_code_frame(in_codes.get(), &got, values, settings, number, &got_stats));
            ASSERT_EQ(first_difference(expected.data(), values_of(got, values).data(), n), "")
                << where;
            ASSERT_EQ(stats_difference(expected_stats, got_stats), "") << where;
            held += got_stats.pixels_held;
            merged += got_stats.y.values_before - got_stats.y.values_after;
            f = next_frame(rng, f);
        }
    }
    EXPECT_GT(held, 0);
    EXPECT_GT(merged, 0);
}

// A frame stored as values does not serve a code frame, nor the other way
// round, nor a frame stored under other values; a code frame after a code
// frame under the same values is held.
TEST(CodeFrames, HoldOnlyAgainstCodeFramesOfTheSameValues) {
    std::mt19937 rng(5);
    const CODE_VALUES values = random_values(rng), other_values = random_values(rng);
    const int32_t n = 500;
    const REDUCE_SETTINGS settings = {50, 50, 50, 0, true};
    const CODE_FRAME f = first_frame(rng, n);
    struct STEP {
        bool in_codes;
        const CODE_VALUES* values;
        int64_t held;
    };
    const STEP steps[] = {{false, &values, 0},      {true, &values, 0},      {true, &values, n},
                          {false, &values, 0},      {false, &values, n},     {true, &values, 0},
                          {true, &other_values, 0}, {true, &other_values, n}};
    REDUCE_CONTEXT_OWNER context;
    for (int32_t number = 0; number < int32_t(std::size(steps)); ++number) {
        const STEP& s = steps[number];
        REDUCE_STATS stats;
        if (s.in_codes) {
            CODE_FRAME copy = f;
            ASSERT_TRUE(
                filter_code_frame(context.get(), &copy, *s.values, settings, number, &stats));
        } else {
            std::vector<PIXEL_YC> pixels = values_of(f, *s.values);
            ASSERT_TRUE(
                reduce_frame(context.get(), pixels.data(), nullptr, n, settings, number, &stats));
        }
        EXPECT_EQ(stats.pixels_held, s.held) << "frame " << number;
    }
}

// The state and the code tables come first: without them there is nothing
// to filter with; without any of the history's blocks after them, a frame
// can still be filtered without the hold.
TEST(CodeFrames, ReservingFailsCleanlyWhicheverAllocationFails) {
    std::mt19937 rng(9);
    const CODE_VALUES values = random_values(rng);
    FAILING_ALLOCATOR counting;
    const REDUCE_ALLOCATOR allocator = counting.allocator();
    const auto allocations = [&](bool time_axis) {
        counting.allocations = 0;
        REDUCE_CONTEXT_OWNER context(&allocator);
        EXPECT_EQ(reserve_code_context(context.get(), 100, values, time_axis), CODE_ROOM::ALL);
        return counting.allocations;
    };
    const int needed = allocations(true);
    const int tables = allocations(false);  // the state, the core's tables and the code tables
    ASSERT_GT(needed, tables);
    for (counting.failing = 1; counting.failing <= needed; ++counting.failing) {
        counting.allocations = 0;
        REDUCE_CONTEXT_OWNER context(&allocator);
        EXPECT_EQ(reserve_code_context(context.get(), 100, values, true),
                  counting.failing <= tables ? CODE_ROOM::NONE : CODE_ROOM::WITHOUT_HISTORY)
            << "allocation " << counting.failing;
    }
}

// While the history cannot be had, code frames are filtered as without the
// time axis, and so are values through reduce_frame(), which says so in the
// same way; neither stores them, and once the memory is there the time axis
// holds again.
TEST(CodeFrames, WithoutTheirHistoryAreFilteredWithoutTheHold) {
    std::mt19937 rng(12);
    const CODE_VALUES values = random_values(rng);
    const int32_t n = 700;
    const CODE_FRAME f = first_frame(rng, n);
    REDUCE_SETTINGS settings = {60, 60, 60, 50, false};
    CODE_FRAME without_time_axis = f;
    REDUCE_STATS stats;
    {
        REDUCE_CONTEXT_OWNER context;
        ASSERT_TRUE(
            filter_code_frame(context.get(), &without_time_axis, values, settings, 0, &stats));
    }
    ASSERT_NE(without_time_axis.y, f.y);  // the settings merge
    settings.time_axis = true;
    // The tables had first; then every allocation fails while `memory` is
    // false, which only the history's can be.
    FAILING_ALLOCATOR for_codes, for_values;
    const REDUCE_ALLOCATOR codes_allocator = for_codes.allocator(),
                           values_allocator = for_values.allocator();
    REDUCE_CONTEXT_OWNER in_codes(&codes_allocator), plain(&values_allocator);
    ASSERT_EQ(reserve_code_context(in_codes.get(), n, values, false), CODE_ROOM::ALL);
    ASSERT_TRUE(reserve_context(plain.get(), n, false, false));
    const struct {
        bool memory;
        int64_t held;
    } frames[] = {{false, 0}, {false, 0}, {true, 0}, {true, n}};
    for (int32_t number = 0; number < int32_t(std::size(frames)); ++number) {
        SCOPED_TRACE(testing::Message() << "frame " << number);
        for_codes.failing = for_values.failing = frames[number].memory ? 0 : 1;
        for_codes.allocations = for_values.allocations = 0;
        std::vector<PIXEL_YC> expected = values_of(f, values);
        REDUCE_STATS expected_stats, got_stats;
        ASSERT_TRUE(reduce_frame(plain.get(), expected.data(), nullptr, n, settings, number,
                                 &expected_stats));
        CODE_FRAME got = f;
        ASSERT_TRUE(filter_code_frame(in_codes.get(), &got, values, settings, number, &got_stats));
        EXPECT_EQ(first_difference(expected.data(), values_of(got, values).data(), n), "");
        EXPECT_EQ(stats_difference(expected_stats, got_stats), "");
        EXPECT_EQ(got_stats.time_axis_lost, !frames[number].memory);
        EXPECT_EQ(got_stats.pixels_held, frames[number].held);
        if (!frames[number].memory) {
            EXPECT_EQ(got.y, without_time_axis.y);
            EXPECT_EQ(got.cb, without_time_axis.cb);
            EXPECT_EQ(got.cr, without_time_axis.cr);
        }
    }
}

}  // namespace
