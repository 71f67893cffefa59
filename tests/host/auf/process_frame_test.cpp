// What a call does when it cannot get its memory, whichever allocation fails:
// without its fixed tables it reports 0 with the host's buffer and the
// history exactly as they were; when the history cannot grow, the frame is
// filtered with no hold from fresh slots; when not even those can be had, it
// reports 0 with the buffer untouched and the history empty.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "host/auf/func_proc.h"
#include "host/auf/records.h"

namespace {

using namespace varnel;

// Counts allocations from 1 and fails the one numbered `failing`, and with
// `failing_on` every one after it too; 0 fails none.
int allocations = 0;
int failing = 0;
bool failing_on = false;

void* failing_allocate(size_t bytes) {
    ++allocations;
    const bool fails =
        failing != 0 && (failing_on ? allocations >= failing : allocations == failing);
    return fails ? nullptr : std::malloc(bytes);
}

constexpr REDUCE_ALLOCATOR FAILING_ALLOCATOR = {failing_allocate, std::free};

int current_frame = 0;

int get_frame(void*) {
    return current_frame;
}

std::vector<PIXEL_YC> random_image(int32_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(-200, 200);
    std::vector<PIXEL_YC> image(size_t(n), PIXEL_YC{0, 0, 0});
    for (PIXEL_YC& p : image)
        p = {int16_t(value(rng)), int16_t(value(rng)), int16_t(value(rng))};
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
    int check;
    int32_t earlier_n;  // a frame processed before, 0 for none
    int32_t n;
};

const SCENARIO SCENARIOS[] = {
    {"time axis off", 0, 0, 64},
    {"fresh history", 1, 0, 64},
    {"history grows", 1, 16, 64},
    {"history large enough", 1, 64, 32},
};

class AllocationFailure : public testing::Test {
  protected:
    void TearDown() override { release_reduce_context(&context); }

    BOOL process(std::vector<PIXEL_YC>& image, int check, int frame) {
        int track[] = {DEFAULT_SETTINGS.threshold_y, DEFAULT_SETTINGS.threshold_cb,
                       DEFAULT_SETTINGS.threshold_cr, DEFAULT_SETTINGS.ratio};
        EXFUNC exfunc = {};
        exfunc.get_frame = get_frame;
        FILTER filter = {};
        filter.track = track;
        filter.check = &check;
        filter.exfunc = &exfunc;
        FILTER_PROC_INFO info = {};
        info.ycp_edit = image.data();
        info.w = info.max_w = int(image.size());
        info.h = info.max_h = 1;
        current_frame = frame;
        return process_frame(&filter, &info, &context);
    }

    // The scenario's context just before its failing call, and that call's image.
    std::vector<PIXEL_YC> prepare(const SCENARIO& s) {
        release_reduce_context(&context);
        failing = 0;
        if (s.earlier_n > 0) {
            std::vector<PIXEL_YC> earlier = random_image(s.earlier_n, 1);
            EXPECT_EQ(process(earlier, 1, 4), 1);
        }
        return random_image(s.n, 2);
    }

    // The scenario's frame as a context that had never seen a frame filters it.
    static std::vector<PIXEL_YC> filtered_afresh(const SCENARIO& s) {
        std::vector<PIXEL_YC> image = random_image(s.n, 2);
        REDUCE_CONTEXT_OWNER fresh;
        REDUCE_SETTINGS settings = DEFAULT_SETTINGS;
        settings.time_axis = s.check != 0;
        EXPECT_TRUE(reduce_frame(fresh.get(), image.data(), nullptr, s.n, settings, 5, nullptr));
        return image;
    }

    // The scenario's call with allocation k failing (and with `on`, every one
    // after it), from the context prepare() leaves.
    struct FAILED_CALL {
        BOOL result;
        bool reached;        // the call made k allocations or more
        bool tables_failed;  // the first allocation, of the fixed tables, failed
        SNAPSHOT before;     // the history before the call
        std::vector<PIXEL_YC> input, image;
    };

    FAILED_CALL call_failing(const SCENARIO& s, int k, bool on) {
        FAILED_CALL c;
        c.image = c.input = prepare(s);
        c.tables_failed = context.tables == nullptr && k == 1;
        c.before = snapshot(context.history);
        failing_on = on;
        failing = k;
        allocations = 0;
        c.result = process(c.image, s.check, 5);
        failing = 0;
        c.reached = allocations >= k;
        return c;
    }

    REDUCE_CONTEXT context = make_reduce_context(&FAILING_ALLOCATOR);
};

TEST_F(AllocationFailure, OneAllocationFails) {
    for (const SCENARIO& s : SCENARIOS) {
        int failed_calls = 0;
        for (int k = 1;; ++k) {
            SCOPED_TRACE(testing::Message() << s.name << ", allocation " << k << " fails");
            const FAILED_CALL c = call_failing(s, k, false);
            if (!c.reached) {  // the call needed fewer allocations
                EXPECT_EQ(c.result, 1);
                break;
            }
            ++failed_calls;
            if (c.tables_failed) {
                EXPECT_EQ(c.result, 0);
                EXPECT_TRUE(same(c.image, c.input));
                expect_untouched(c.before, context.history);
                continue;
            }
            // The history could not grow: fresh slots, and a frame with no hold.
            EXPECT_EQ(c.result, 1);
            EXPECT_TRUE(same(c.image, filtered_afresh(s)));
            EXPECT_EQ(context.history.history_a.frame, 5);
            EXPECT_EQ(context.history.history_b.frame, NO_FRAME);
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
                EXPECT_EQ(c.result, 1);
                break;
            }
            EXPECT_EQ(c.result, 0);
            EXPECT_TRUE(same(c.image, c.input));
            if (c.tables_failed) {
                expect_untouched(c.before, context.history);
            } else {
                EXPECT_EQ(context.history.history_a.frame, NO_FRAME);
                EXPECT_EQ(context.history.history_b.frame, NO_FRAME);
                EXPECT_EQ(context.history.capacity, 0u);
            }
        }
    }
}

}  // namespace
