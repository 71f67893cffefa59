// What a frame does when the core cannot get its memory, whichever
// allocation fails: without the context's state (its tables) it fails with
// the pixels and the history exactly as they were; when the history cannot
// grow, the frame is filtered with no hold from fresh slots; when not even
// those can be had, it is filtered without the time axis, which its stats
// say, and the history is left empty. A context split into bands fails the
// same when its bands' scratch, had with its state, cannot be.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "reduce/context.h"
#include "reduce/frame_steps.h"
#include "reduce/history.h"
#include "reduce/reduce.h"
#include "tests/support/failing_allocator.h"
#include "threads/worker_pool.h"

namespace {

using namespace varnel;

std::vector<PIXEL_YC> random_image(int32_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(-200, 200);
    std::vector<PIXEL_YC> image(size_t(n), PIXEL_YC{0, 0, 0});
    for (PIXEL_YC& p : image)
        p = {int16_t(value(rng)), int16_t(value(rng)), int16_t(value(rng))};
    return image;
}

// A few common values, and every fifth pixel a rare one beside them, which
// the default settings merge away.
std::vector<PIXEL_YC> clustered_image(int32_t n) {
    std::vector<PIXEL_YC> image(size_t(n), PIXEL_YC{0, 0, 0});
    for (int32_t i = 0; i < n; ++i) {
        const int16_t level = int16_t(400 * (i % 3) + (i % 5 == 0 ? 12 : 0));
        image[size_t(i)] = {level, int16_t(-level / 2), int16_t(level / 4)};
    }
    return image;
}

bool same(const std::vector<PIXEL_YC>& x, const std::vector<PIXEL_YC>& y) {
    return x.size() == y.size() &&
           std::equal(x.begin(), x.end(), y.begin(), [](PIXEL_YC p, PIXEL_YC q) {
               return p.y == q.y && p.cb == q.cb && p.cr == q.cr;
           });
}

// What a call may not change, copied out.
struct SNAPSHOT {
    TIME_AXIS_HISTORY history;
    std::vector<PIXEL_YC> slot_a, slot_b;
};

SNAPSHOT snapshot(const TIME_AXIS_HISTORY& h) {
    const auto copy = [&h](const PIXEL_YC* slot) {
        return slot ? std::vector<PIXEL_YC>(slot, slot + h.capacity) : std::vector<PIXEL_YC>();
    };
    return {h, copy(h.history_a.pixels), copy(h.history_b.pixels)};
}

// The context's history; a context with no state yet has none.
const TIME_AXIS_HISTORY& history_of(const REDUCE_CONTEXT& context) {
    return context_fields(&context).state ? context_fields(&context).state->history : EMPTY_HISTORY;
}

void expect_untouched(const SNAPSHOT& before, const TIME_AXIS_HISTORY& h) {
    const SNAPSHOT after = snapshot(h);
    EXPECT_EQ(after.history.history_a.frame, before.history.history_a.frame);
    EXPECT_EQ(after.history.history_b.frame, before.history.history_b.frame);
    EXPECT_EQ(after.history.history_a.pixels, before.history.history_a.pixels);
    EXPECT_EQ(after.history.history_b.pixels, before.history.history_b.pixels);
    EXPECT_EQ(after.history.capacity, before.history.capacity);
    EXPECT_TRUE(same(after.slot_a, before.slot_a));
    EXPECT_TRUE(same(after.slot_b, before.slot_b));
}

struct SCENARIO {
    const char* name;
    bool time_axis;
    int32_t earlier_n;  // a frame processed before, 0 for none
    int32_t n;
    int bands;  // 0: the caller's thread alone, as one band
};

const SCENARIO SCENARIOS[] = {
    {"time axis off", false, 0, 64, 0},           {"fresh history", true, 0, 64, 0},
    {"history grows", true, 16, 64, 0},           {"history large enough", true, 64, 32, 0},
    {"time axis off, in bands", false, 0, 64, 7}, {"fresh history, in bands", true, 0, 64, 7},
    {"history grows, in bands", true, 16, 64, 7},
};

// Allocations a fresh context makes before its history: its state and
// tables, in bands the scratch of their walks, and a counting table for each
// band.
int allocations_before_history(const SCENARIO& s) {
    return s.bands > 1 ? 3 + s.bands : 3;
}

class AllocationFailure : public testing::Test {
  protected:
    void TearDown() override { release_reduce_context(&context); }

    bool process(std::vector<PIXEL_YC>& image, bool time_axis, int32_t frame,
                 const uint8_t* taking_part = nullptr, REDUCE_STATS* stats = nullptr) {
        REDUCE_SETTINGS settings = DEFAULT_SETTINGS;
        settings.time_axis = time_axis;
        return reduce_frame(&context, image.data(), taking_part, int32_t(image.size()), settings,
                            frame, stats);
    }

    // The scenario's context just before its failing call, and that call's image.
    std::vector<PIXEL_YC> prepare(const SCENARIO& s) {
        release_reduce_context(&context);
        set_reduce_executor(&context, s.bands > 0 ? pool.executor() : REDUCE_EXECUTOR{});
        set_reduce_bands(&context, s.bands);
        failing.failing = 0;
        if (s.earlier_n > 0) {
            std::vector<PIXEL_YC> earlier = random_image(s.earlier_n, 1);
            EXPECT_TRUE(process(earlier, true, 4));
        }
        return random_image(s.n, 2);
    }

    // The scenario's frame as a context that had never seen a frame filters it.
    static std::vector<PIXEL_YC> filtered_afresh(const SCENARIO& s,
                                                 const uint8_t* taking_part = nullptr) {
        return filtered_afresh(random_image(s.n, 2), s.time_axis, taking_part);
    }
    static std::vector<PIXEL_YC> filtered_afresh(std::vector<PIXEL_YC> image, bool time_axis,
                                                 const uint8_t* taking_part) {
        REDUCE_CONTEXT_OWNER fresh;
        REDUCE_SETTINGS settings = DEFAULT_SETTINGS;
        settings.time_axis = time_axis;
        EXPECT_TRUE(reduce_frame(fresh.get(), image.data(), taking_part, int32_t(image.size()),
                                 settings, 5, nullptr));
        return image;
    }

    // The scenario's call with allocation k failing (and with `on`, every one
    // after it), from the context prepare() leaves.
    struct FAILED_CALL {
        bool result;
        bool reached;        // the call made k allocations or more
        bool tables_failed;  // one of the allocations before the history's failed
        SNAPSHOT before;     // the history before the call
        std::vector<PIXEL_YC> input, image;
        REDUCE_STATS stats;
    };

    FAILED_CALL call_failing(const SCENARIO& s, int k, bool on) {
        FAILED_CALL c;
        c.image = c.input = prepare(s);
        c.tables_failed =
            context_fields(&context).state == nullptr && k <= allocations_before_history(s);
        c.before = snapshot(history_of(context));
        failing.only_that_one = !on;
        failing.failing = k;
        failing.allocations = 0;
        c.result = process(c.image, s.time_axis, 5, nullptr, &c.stats);
        failing.failing = 0;
        c.reached = failing.allocations >= k;
        return c;
    }

    // A call whose tables could not be had fails, the pixels and the history
    // as they were.
    void expect_failed_untouched(const FAILED_CALL& c) {
        EXPECT_FALSE(c.result);
        EXPECT_TRUE(same(c.image, c.input));
        expect_untouched(c.before, history_of(context));
    }

    varnel::WORKER_POOL pool{2};
    FAILING_ALLOCATOR failing;
    const REDUCE_ALLOCATOR allocator = failing.allocator();
    REDUCE_CONTEXT context = make_reduce_context(&allocator);
};

TEST_F(AllocationFailure, OneAllocationFails) {
    for (const SCENARIO& s : SCENARIOS) {
        int failed_calls = 0;
        for (int k = 1;; ++k) {
            SCOPED_TRACE(testing::Message() << s.name << ", allocation " << k << " fails");
            const FAILED_CALL c = call_failing(s, k, false);
            if (!c.reached) {  // the call needed fewer allocations
                EXPECT_TRUE(c.result);
                break;
            }
            ++failed_calls;
            if (c.tables_failed) {
                expect_failed_untouched(c);
                continue;
            }
            // The history could not grow: fresh slots, and a frame with no hold.
            EXPECT_TRUE(c.result);
            EXPECT_FALSE(c.stats.time_axis_lost);
            EXPECT_TRUE(same(c.image, filtered_afresh(s)));
            EXPECT_EQ(history_of(context).history_a.frame, 5);
            EXPECT_EQ(history_of(context).history_b.frame, NO_FRAME);
        }
        // Once the context has grown to a frame's size, a call allocates nothing.
        if (s.earlier_n >= s.n) {
            EXPECT_EQ(failed_calls, 0) << s.name << ": allocated";
        } else {
            EXPECT_GT(failed_calls, 0) << s.name << ": no allocation to fail";
        }
    }
}

TEST_F(AllocationFailure, NothingMoreCanBeHad) {
    for (const SCENARIO& s : SCENARIOS) {
        for (int k = 1;; ++k) {
            SCOPED_TRACE(testing::Message() << s.name << ", allocations from " << k << " fail");
            const FAILED_CALL c = call_failing(s, k, true);
            if (!c.reached) {
                EXPECT_TRUE(c.result);
                break;
            }
            if (c.tables_failed) {
                expect_failed_untouched(c);
                continue;
            }
            // No history at all: the frame is filtered without the hold, and
            // not stored.
            EXPECT_TRUE(c.result);
            EXPECT_TRUE(c.stats.time_axis_lost);
            EXPECT_EQ(c.stats.pixels_held, 0);
            EXPECT_TRUE(same(c.image, filtered_afresh(c.input, false, nullptr)));
            EXPECT_EQ(history_of(context).history_a.frame, NO_FRAME);
            EXPECT_EQ(history_of(context).history_b.frame, NO_FRAME);
            EXPECT_EQ(history_of(context).capacity, 0u);
        }
    }
}

// With a mask too, whether the slots or only their masks must grow: a frame
// whose history cannot be had is filtered without the hold, as the same
// frame without the time axis, and is not held against; once the memory is
// there again, the time axis stores and holds as before.
TEST_F(AllocationFailure, AFrameWithoutItsHistoryIsFilteredWithoutTheHold) {
    struct MASKED_SCENARIO {
        const char* name;
        int32_t earlier_n;  // a frame without a mask before, 0 for none
        bool masked;
    };
    const MASKED_SCENARIO scenarios[] = {
        {"fresh, no mask", 0, false},
        {"fresh, with a mask", 0, true},
        {"the slots grow, with a mask", 16, true},
        {"only the masks grow", 64, true},
    };
    constexpr int32_t N = 64;
    std::vector<uint8_t> mask(N);
    for (int32_t i = 0; i < N; ++i)
        mask[size_t(i)] = i % 3 != 0;
    for (const MASKED_SCENARIO& m : scenarios) {
        SCOPED_TRACE(m.name);
        const uint8_t* taking_part = m.masked ? mask.data() : nullptr;
        prepare({m.name, true, m.earlier_n, N, 0});
        const std::vector<PIXEL_YC> input = clustered_image(N);
        std::vector<PIXEL_YC> image = input;
        // Every allocation after the tables', which only a first call makes.
        failing.failing = context_fields(&context).state ? 1 : allocations_of_the_tables() + 1;
        failing.allocations = 0;
        REDUCE_STATS stats;
        ASSERT_TRUE(process(image, true, 5, taking_part, &stats));
        EXPECT_TRUE(stats.time_axis_lost);
        EXPECT_TRUE(same(image, filtered_afresh(input, false, taking_part)));
        EXPECT_FALSE(same(image, input));

        failing.failing = 0;
        for (int32_t frame : {6, 7}) {
            image = input;
            ASSERT_TRUE(process(image, true, frame, taking_part, &stats));
            EXPECT_FALSE(stats.time_axis_lost);
            // Frame 5 was not stored: frame 6 has nothing to be held against.
            EXPECT_EQ(stats.pixels_held > 0, frame == 7) << "frame " << frame;
        }
    }
}

}  // namespace
