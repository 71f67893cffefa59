// RGBA frames through the core as both RGBA hosts hand them over, converted
// and counted in the core's bands and converted back as each stretch is
// remapped: the same bytes as converting the whole frame, filtering it as
// one band and converting it back, for any number of bands and threads, on
// opaque and partly transparent frames, with and without the time axis; and
// what a frame does when the core cannot get its memory.
#include "frames/rgba8_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "reduce/frame_steps.h"
#include "tests/support/failing_allocator.h"
#include "threads/worker_pool.h"

namespace {

using namespace varnel;

// An odd size, so that neither bands nor stretches end on whole SSE2 blocks,
// and large enough for three bands of the frame size's choice.
constexpr int WIDTH = 331, HEIGHT = 317;
constexpr int32_t N = WIDTH * HEIGHT;

enum ALPHA { OPAQUE, PARTLY_TRANSPARENT, TRANSPARENT_AT_THE_END };

// A noisy gradient that holds still but for its noise, so that the time axis
// holds much of it; partly transparent, a transparent block on the left and
// a half-transparent band across the middle, as a host's objects have; or
// opaque but for its last rows, which only the last band sees.
std::vector<PIXEL_RGBA> frame_of(uint32_t seed, ALPHA alpha) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 3.0);
    const auto code = [&](double base) {
        return uint8_t(std::clamp(int(base + noise(rng) + 0.5), 0, 255));
    };
    std::vector<PIXEL_RGBA> frame(N);
    for (int row = 0; row < HEIGHT; ++row) {
        for (int col = 0; col < WIDTH; ++col) {
            const bool band = row >= HEIGHT * 2 / 5 && row < HEIGHT * 3 / 5;
            const uint8_t a = alpha == OPAQUE                   ? 255
                              : alpha == TRANSPARENT_AT_THE_END ? (row < HEIGHT - 3 ? 255 : 0)
                              : col < WIDTH / 8                 ? 0
                              : band                            ? 128
                                                                : 255;
            frame[size_t(row) * WIDTH + col] = {code(255.0 * col / WIDTH),
                                                code(255.0 * row / HEIGHT),
                                                code(128 + 60.0 * (col - row) / WIDTH), a};
        }
    }
    return frame;
}

// The frames of a sequence: an opaque run, then a partly transparent one,
// then opaque again, so that the history turns masked and back, and again.
const std::vector<std::vector<PIXEL_RGBA>>& sequence() {
    static const std::vector<std::vector<PIXEL_RGBA>> frames = {
        frame_of(1, OPAQUE),
        frame_of(2, OPAQUE),
        frame_of(3, PARTLY_TRANSPARENT),
        frame_of(4, PARTLY_TRANSPARENT),
        frame_of(5, OPAQUE),
        frame_of(6, TRANSPARENT_AT_THE_END),
    };
    return frames;
}

bool same(const std::vector<PIXEL_RGBA>& x, const std::vector<PIXEL_RGBA>& y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * 4) == 0;
}

bool same_stats(const REDUCE_STATS& x, const REDUCE_STATS& y) {
    const auto same_channel = [](CHANNEL_COUNTS a, CHANNEL_COUNTS b) {
        return a.values_before == b.values_before && a.values_after == b.values_after;
    };
    return same_channel(x.y, y.y) && same_channel(x.cb, y.cb) && same_channel(x.cr, y.cr) &&
           x.pixels_held == y.pixels_held && x.time_axis_lost == y.time_axis_lost;
}

// The frame's work room on the core's scale.
struct WORK {
    std::vector<PIXEL_YC> pixels = std::vector<PIXEL_YC>(N);
    std::vector<uint8_t> taking_part = std::vector<uint8_t>(N);
    YC48_WORK get() { return {pixels.data(), taking_part.data()}; }
};

// One frame as the conversions and the core did it before they shared the
// bands: the whole frame converted, filtered as one band, converted back.
bool whole_frame_steps(REDUCE_CONTEXT* context, const PIXEL_RGBA* in, PIXEL_RGBA* out,
                       const REDUCE_SETTINGS& settings, int32_t frame, WORK& work,
                       REDUCE_STATS* stats) {
    const bool opaque = rgba_to_yc48(in, N, work.pixels.data(), work.taking_part.data());
    if (!reduce_frame(context, work.pixels.data(), opaque ? nullptr : work.taking_part.data(), N,
                      settings, frame, stats))
        return false;
    rgba_from_yc48(work.pixels.data(), in, N, out);
    return true;
}

// The sequence's outputs and stats, frame after frame on one context.
struct SEQUENCE_OUTPUT {
    std::vector<std::vector<PIXEL_RGBA>> out;
    std::vector<REDUCE_STATS> stats;
};

template <class FILTER>
SEQUENCE_OUTPUT run_sequence(bool in_place, FILTER filter) {
    SEQUENCE_OUTPUT output;
    WORK work;
    for (size_t k = 0; k < sequence().size(); ++k) {
        std::vector<PIXEL_RGBA> in = sequence()[k], out(N, PIXEL_RGBA{1, 2, 3, 4});
        REDUCE_STATS stats;
        EXPECT_TRUE(filter(in.data(), in_place ? in.data() : out.data(), int32_t(k), work, &stats));
        output.out.push_back(in_place ? in : out);
        output.stats.push_back(stats);
    }
    return output;
}

REDUCE_SETTINGS settings_with(bool time_axis) {
    REDUCE_SETTINGS s = DEFAULT_SETTINGS;
    s.time_axis = time_axis;
    return s;
}

// The ways of splitting a frame: a fixed number of bands on three threads,
// or the frame size's choice on a number of threads (1: no executor).
struct SPLIT {
    int bands;  // 0: the frame size's choice
    int threads;
};

constexpr SPLIT SPLITS[] = {{1, 3}, {2, 3}, {3, 3}, {7, 3}, {64, 3},
                            {0, 1}, {0, 2}, {0, 5}, {0, 8}};

TEST(RgbaFrames, BandsAndThreadsGiveTheBytesOfTheWholeFrame) {
    for (const bool time_axis : {false, true}) {
        for (const bool in_place : {false, true}) {
            const REDUCE_SETTINGS settings = settings_with(time_axis);
            REDUCE_CONTEXT_OWNER reference;
            const SEQUENCE_OUTPUT expected = run_sequence(
                in_place, [&](auto in, auto out, int32_t k, WORK& work, REDUCE_STATS* stats) {
                    return whole_frame_steps(reference.get(), in, out, settings, k, work, stats);
                });
            if (time_axis) {
                EXPECT_GT(expected.stats[1].pixels_held, N / 4);
                EXPECT_GT(expected.stats[3].pixels_held, N / 4);
            }
            for (const SPLIT split : SPLITS) {
                SCOPED_TRACE(testing::Message()
                             << (time_axis ? "time axis on, " : "time axis off, ")
                             << (in_place ? "in place, " : "into another frame, ") << split.bands
                             << " bands on " << split.threads << " threads");
                WORKER_POOL pool(split.threads);
                REDUCE_CONTEXT_OWNER context;
                if (split.threads > 1) set_reduce_executor(context.get(), pool.executor());
                set_reduce_bands(context.get(), split.bands);
                const SEQUENCE_OUTPUT got = run_sequence(
                    in_place, [&](auto in, auto out, int32_t k, WORK& work, REDUCE_STATS* stats) {
                        return reduce_rgba_frame(context.get(), in, out, N, settings, k, work.get(),
                                                 stats);
                    });
                for (size_t k = 0; k < sequence().size(); ++k) {
                    EXPECT_TRUE(same(got.out[k], expected.out[k])) << "frame " << k;
                    EXPECT_TRUE(same_stats(got.stats[k], expected.stats[k])) << "frame " << k;
                }
            }
        }
    }
}

// ---- Memory --------------------------------------------------------------------

// A context on a failing allocator, split over threads or not.
class RgbaFramesWithoutMemory : public testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        if (GetParam() > 1) set_reduce_executor(context.get(), pool.executor());
    }

    bool filter(const std::vector<PIXEL_RGBA>& in, std::vector<PIXEL_RGBA>& out, int32_t frame,
                REDUCE_STATS* stats, bool time_axis = true) {
        return reduce_rgba_frame(context.get(), in.data(), out.data(), N, settings_with(time_axis),
                                 frame, work.get(), stats);
    }

    // The same frames on a context of the same split that never lacked memory.
    std::vector<PIXEL_RGBA> filtered_afresh(const std::vector<PIXEL_RGBA>& in, bool time_axis) {
        REDUCE_CONTEXT_OWNER fresh;
        if (GetParam() > 1) set_reduce_executor(fresh.get(), pool.executor());
        std::vector<PIXEL_RGBA> out(N);
        WORK own;
        EXPECT_TRUE(reduce_rgba_frame(fresh.get(), in.data(), out.data(), N,
                                      settings_with(time_axis), 0, own.get(), nullptr));
        return out;
    }

    // How many allocations a fresh context of this split makes for the
    // tables of its pass, before any history.
    int table_allocations() {
        FAILING_ALLOCATOR counting;
        const REDUCE_ALLOCATOR counted = counting.allocator();
        REDUCE_CONTEXT_OWNER probe(&counted);
        if (GetParam() > 1) set_reduce_executor(probe.get(), pool.executor());
        reserve_context(probe.get(), N, false, false);
        return counting.allocations;
    }

    WORKER_POOL pool{GetParam()};
    FAILING_ALLOCATOR failing;
    const REDUCE_ALLOCATOR allocator = failing.allocator();
    REDUCE_CONTEXT_OWNER context{&allocator};
    WORK work;
};

// The allocations of the tables of the pass (with threads, the counting
// bands' tables among them): each failing leaves the output untouched, and
// the next frame, given its memory, is filtered.
TEST_P(RgbaFramesWithoutMemory, NoTablesLeaveTheOutputUntouched) {
    const std::vector<PIXEL_RGBA>& in = sequence()[2];
    const int tables = table_allocations();
    // The state, the tables and a counting table; with bands, their walks'
    // scratch and a counting table for each of the three counting bands.
    ASSERT_EQ(tables, GetParam() > 1 ? 6 : 3);
    for (int k = 1; k <= tables; ++k) {
        SCOPED_TRACE(testing::Message() << "allocation " << k << " fails");
        release_reduce_context(context.get());
        failing = {0, k, true};
        std::vector<PIXEL_RGBA> out(N, PIXEL_RGBA{9, 8, 7, 6});
        const std::vector<PIXEL_RGBA> before = out;
        EXPECT_FALSE(filter(in, out, 0, nullptr));
        EXPECT_TRUE(same(out, before));
        failing.failing = 0;
        EXPECT_TRUE(filter(in, out, 1, nullptr));
        EXPECT_TRUE(same(out, filtered_afresh(in, true)));
    }
}

// Without room for any history the frames are filtered without the time axis,
// which the stats say; when an opaque history cannot take the masks of a
// partly transparent frame, that frame goes without it too.
TEST_P(RgbaFramesWithoutMemory, NoHistoryFiltersWithoutTheTimeAxis) {
    failing.failing = table_allocations() + 1;
    for (int32_t k = 0; k < 3; ++k) {
        const std::vector<PIXEL_RGBA>& in = sequence()[size_t(k)];
        std::vector<PIXEL_RGBA> out(N);
        REDUCE_STATS stats;
        EXPECT_TRUE(filter(in, out, k, &stats));
        EXPECT_TRUE(stats.time_axis_lost) << "frame " << k;
        EXPECT_TRUE(same(out, filtered_afresh(in, false))) << "frame " << k;
    }

    release_reduce_context(context.get());
    failing = {};
    std::vector<PIXEL_RGBA> out(N);
    REDUCE_STATS stats;
    ASSERT_TRUE(filter(sequence()[1], out, 1, &stats));
    ASSERT_FALSE(stats.time_axis_lost);
    failing.failing = failing.allocations + 1;  // the masks' room
    const std::vector<PIXEL_RGBA>& masked = sequence()[2];
    EXPECT_TRUE(filter(masked, out, 2, &stats));
    EXPECT_TRUE(stats.time_axis_lost);
    EXPECT_TRUE(same(out, filtered_afresh(masked, false)));
}

INSTANTIATE_TEST_SUITE_P(Threads, RgbaFramesWithoutMemory, testing::Values(1, 3),
                         [](const auto& info) { return std::to_string(info.param) + "_threads"; });

}  // namespace
