// A call that cannot get its memory leaves the host's buffer and the history
// exactly as they were and reports 0, whichever allocation fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "host/host_records.h"
#include "reduce/allocation.h"
#include "reduce/func_proc.h"
#include "reduce/time_axis.h"

namespace {

// Counts allocations from 1 and fails the one numbered `failing`.
int allocations = 0;
// 0 fails nothing, since the count is already 1 at the first allocation. The test uses this
// variable as its loop counter.
int failing = 0;

// Only the one allocation fails: with `failing` at 2 the first succeeds, the second gives null and
// a third would succeed again. The blocks come from malloc, so std::free is its partner.
void* failing_allocate(size_t bytes) {
    return ++allocations == failing ? nullptr : std::malloc(bytes);
}

// Set by process() before each call, as get_frame() has no other way to learn the number.
int current_frame = 0;

int get_frame(void*) {
    return current_frame;
}

// The same seed gives the same image within a run, so each round of the test repeats the same
// call.
std::vector<PIXEL_YC> random_image(int32_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(-200, 200);
    std::vector<PIXEL_YC> image(size_t(n), PIXEL_YC{0, 0, 0});
    // Braced initialisers are evaluated left to right, so the order of the three draws is fixed.
    for (PIXEL_YC& p : image)
        p = {int16_t(value(rng)), int16_t(value(rng)), int16_t(value(rng))};
    return image;
}

// What the call may not change, copied out.
struct SNAPSHOT {
    // This copies the slots' pointers, not their pixels, hence the vectors beside it.
    TIME_AXIS_HISTORY history;
    std::vector<PIXEL_YC> slot_a, slot_b, image;
};

// Both slots are read to the full shared capacity, not just the last frame's size; a null slot
// gives an empty vector.
SNAPSHOT snapshot(const TIME_AXIS_HISTORY& h, const std::vector<PIXEL_YC>& image) {
    const auto copy = [&h](const PIXEL_YC* slot) {
        return slot ? std::vector<PIXEL_YC>(slot, slot + h.capacity) : std::vector<PIXEL_YC>();
    };
    return {h, copy(h.history_a.pixels), copy(h.history_b.pixels), image};
}

void expect_untouched(const SNAPSHOT& before, const TIME_AXIS_HISTORY& h,
                      const std::vector<PIXEL_YC>& image) {
    const SNAPSHOT after = snapshot(h, image);
    EXPECT_EQ(after.history.history_a.frame, before.history.history_a.frame);
    EXPECT_EQ(after.history.history_b.frame, before.history.history_b.frame);
    // Equal addresses show that the slot was not replaced, even by a block with the same pixels.
    EXPECT_EQ(after.history.history_a.pixels, before.history.history_a.pixels);
    EXPECT_EQ(after.history.history_b.pixels, before.history.history_b.pixels);
    EXPECT_EQ(after.history.capacity, before.history.capacity);
    // Sizes are compared first because this form of std::equal reads as many elements from y as x
    // has.
    const auto same = [](const std::vector<PIXEL_YC>& x, const std::vector<PIXEL_YC>& y) {
        return x.size() == y.size() &&
               std::equal(x.begin(), x.end(), y.begin(), [](PIXEL_YC p, PIXEL_YC q) {
                   return p.y == q.y && p.cb == q.cb && p.cr == q.cr;
               });
    };
    EXPECT_TRUE(same(after.slot_a, before.slot_a));
    EXPECT_TRUE(same(after.slot_b, before.slot_b));
    EXPECT_TRUE(same(after.image, before.image));
}

struct SCENARIO {
    const char* name;
    int check;
    int32_t earlier_n;  // a frame processed before, 0 for none
    int32_t n;
};

// Growing from 16 to 64 pixels is the case where old slots could be lost before new ones are had.
// The last scenario needs no growth, yet must still have an allocation to fail.
const SCENARIO SCENARIOS[] = {
    {"time axis off", 0, 0, 64},
    {"fresh history", 1, 0, 64},
    {"history grows", 1, 16, 64},
    {"history large enough", 1, 64, 32},
};

class AllocationFailure : public testing::Test {
  protected:
    // Runs after a failed assertion too, so the replaced global allocator does not reach later
    // tests.
    void TearDown() override {
        reduce_allocator = normal_allocator;
        release_history(&history);
    }

    // Builds the least a host would pass, the image as a single row. The records point at locals,
    // so they are valid for this call only.
    BOOL process(std::vector<PIXEL_YC>& image, int check, int frame) {
        int track[] = {50, 80, 50, 30};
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
        return process_frame(&filter, &info, &history);
    }

    // Initialised with the fixture, before the test swaps the allocator, so it keeps the original.
    const REDUCE_ALLOCATOR normal_allocator = reduce_allocator;
    TIME_AXIS_HISTORY history = EMPTY_HISTORY;
};

TEST_F(AllocationFailure, LeavesEverythingAsItWas) {
    for (const SCENARIO& s : SCENARIOS) {
        int failed_calls = 0;
        // Has no upper bound: if a call makes two allocations, rounds 1 and 2 must fail, and round
        // 3 is never reached by the count, must succeed and ends the loop.
        for (failing = 1;; ++failing) {
            SCOPED_TRACE(testing::Message() << s.name << ", allocation " << failing << " fails");
            release_history(&history);
            reduce_allocator = normal_allocator;
            if (s.earlier_n > 0) {
                std::vector<PIXEL_YC> earlier = random_image(s.earlier_n, 1);
                // Frame 4 with the time axis on, so that the history holds the frame just before
                // the 5 of the failing call.
                ASSERT_EQ(process(earlier, 1, 4), 1);
            }
            std::vector<PIXEL_YC> image = random_image(s.n, 2);
            const SNAPSHOT before = snapshot(history, image);
            // Swapped in only now, so that the earlier frame gets its memory and its allocations
            // are not counted.
            reduce_allocator = {failing_allocate, std::free};
            allocations = 0;
            const BOOL result = process(image, s.check, 5);
            if (allocations < failing) {  // the call needed fewer allocations
                EXPECT_EQ(result, 1);
                break;
            }
            EXPECT_EQ(result, 0);
            expect_untouched(before, history, image);
            ++failed_calls;
        }
        // Keeps the scenario from passing without a single failure tried.
        EXPECT_GT(failed_calls, 0) << s.name << ": no allocation to fail";
    }
}

}  // namespace
