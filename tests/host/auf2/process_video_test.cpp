// The video call as the successor host makes it, each effect instance alone
// on an object of its own and so one copy: its frames through a history of
// its own, started afresh when the image size changes, a newcomer past the
// budget going without, calls for different copies at once and for one copy
// in turn, and a call that cannot get its memory leaving the image as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/auf2/filter_table.h"
#include "host/auf2/func_proc_video.h"
#include "host/auf2/module.h"
#include "tests/host/auf2/video_calls.h"
#include "tests/support/failing_allocator.h"
#include "tests/support/process_threads.h"
#include "threads/worker_pool.h"

namespace {

using namespace varnel::auf2;

using varnel::REDUCE_SETTINGS;

constexpr REDUCE_SETTINGS DEFAULTS = varnel::DEFAULT_SETTINGS;

// Each instance shows a scene of its own, so that a history shared between
// instances shows in the output.
FRAME frame_of(int64_t effect_id, int32_t frame, int32_t width = 48, int32_t height = 32) {
    return test_frame(width, height, frame, uint32_t(uint64_t(effect_id) % 1000003u));
}

std::string describe(int64_t effect_id, int32_t frame) {
    return "instance " + std::to_string(effect_id) + " frame " + std::to_string(frame);
}

void expect_done(const CALL_OUTCOME& got, const FRAME& input,
                 const std::vector<PIXEL_RGBA>& expected, const std::string& where) {
    EXPECT_TRUE(got.result) << where;
    EXPECT_EQ(got.gets, 1) << where;
    EXPECT_EQ(got.sets, 1) << where;
    EXPECT_EQ(got.set_width, input.width) << where;
    EXPECT_EQ(got.set_height, input.height) << where;
    EXPECT_EQ(first_rgba_difference(expected, got.image), "") << where;
}

// The output of `frame` after the instance's previous frame, and fails the
// test unless that differs from the output with no history: the cases below
// must tell the two apart.
std::vector<PIXEL_RGBA> held_output(int64_t effect_id, int32_t frame) {
    MODEL model;
    model.run(effect_id, frame - 1, frame_of(effect_id, frame - 1), DEFAULTS);
    const FRAME input = frame_of(effect_id, frame);
    std::vector<PIXEL_RGBA> held = model.run(effect_id, frame, input, DEFAULTS);
    EXPECT_NE(first_rgba_difference(held, fresh_output(frame, input, DEFAULTS)), "")
        << "the fixture cannot tell a kept history from none";
    return held;
}

// What one copy holds after a frame of 48 x 32 pixels with the time axis.
size_t bytes_of_one_copy() {
    DRAWN_COPIES probe;
    call_video(&probe, 1, 0, frame_of(1, 0), DEFAULTS);
    return probe.held_bytes;
}

TEST(ProcessVideo, EachInstanceHoldsItsOwnFramesAgainstItsOwnHistory) {
    constexpr int64_t A = 1, B = 2;
    constexpr int64_t WIDE_ID = (int64_t(1) << 32) + A;  // the same low half as A's
    const REDUCE_SETTINGS off = {50, 80, 50, 30, false};
    const REDUCE_SETTINGS strong = {120, 160, 120, 60, true};
    const struct {
        int64_t effect_id;
        int32_t frame;
        int32_t width, height;
        REDUCE_SETTINGS settings;
    } steps[] = {
        {A, 0, 48, 32, DEFAULTS},
        {B, 0, 48, 32, DEFAULTS},
        {A, 1, 48, 32, DEFAULTS},
        {WIDE_ID, 1, 48, 32, DEFAULTS},
        {B, 1, 48, 32, DEFAULTS},
        {A, 2, 48, 32, DEFAULTS},
        {A, 2, 48, 32, strong},    // again, held against frame 1
        {A, 9, 48, 32, DEFAULTS},  // a jump: nothing to hold against
        {A, 10, 48, 32, DEFAULTS},
        {B, 0, 48, 32, DEFAULTS},  // back
        {B, 1, 48, 32, off},
        {B, 2, 48, 32, DEFAULTS},   // 1 was not stored
        {A, 11, 40, 30, DEFAULTS},  // a new size: the history starts afresh
        {A, 12, 40, 30, DEFAULTS},
        {A, 13, 48, 32, DEFAULTS},
        {A, 14, 32, 48, DEFAULTS},  // as many pixels on their side: afresh too
        {WIDE_ID, 2, 48, 32, DEFAULTS},
    };
    DRAWN_COPIES drawn;
    MODEL model;
    for (const auto& s : steps) {
        const FRAME input = frame_of(s.effect_id, s.frame, s.width, s.height);
        const std::vector<PIXEL_RGBA> expected = model.run(s.effect_id, s.frame, input, s.settings);
        expect_done(call_video(&drawn, s.effect_id, s.frame, input, s.settings), input, expected,
                    describe(s.effect_id, s.frame));
    }
}

// Opaque frames go through the core without a mask; held against frames with
// transparent parts and the other way round, they must give what they give
// with a mask of all ones.
TEST(ProcessVideo, OpaqueAndTransparentFramesHoldAgainstEachOther) {
    const auto opaque = [](FRAME f) {
        for (PIXEL_RGBA& p : f.pixels)
            p.a = 255;
        return f;
    };
    DRAWN_COPIES drawn;
    MODEL model;
    for (int32_t frame = 0; frame < 6; ++frame) {
        const FRAME input = frame % 3 == 1 ? frame_of(1, frame) : opaque(frame_of(1, frame));
        const std::vector<PIXEL_RGBA> expected = model.run(1, frame, input, DEFAULTS);
        expect_done(call_video(&drawn, 1, frame, input, DEFAULTS), input, expected,
                    describe(1, frame));
    }
}

TEST(ProcessVideo, AnEmptyImageIsNothingToDo) {
    const int32_t sizes[][2] = {{0, 32}, {48, 0}, {-4, 32}, {48, -1}};
    for (const auto& size : sizes) {
        DRAWN_COPIES drawn;
        const FRAME empty = {size[0], size[1], {}};
        const CALL_OUTCOME got = call_video(&drawn, 1, 0, empty, DEFAULTS);
        EXPECT_TRUE(got.result) << size[0] << "x" << size[1];
        EXPECT_EQ(got.gets + got.sets, 0) << size[0] << "x" << size[1];
    }
}

TEST(ProcessVideo, MorePixelsThanTheCoreCountsFail) {
    DRAWN_COPIES drawn;
    const FRAME huge = {65536, 32768, {}};  // 2^31 pixels
    const CALL_OUTCOME got = call_video(&drawn, 1, 0, huge, DEFAULTS);
    EXPECT_FALSE(got.result);
    EXPECT_EQ(got.sets, 0);
    EXPECT_EQ(drawn.held_bytes, 0u);
}

// From beta47 on a false return stops the rendering, so that no wrong frame
// is exported; before, it would skip drawing the object, so true is returned.
TEST(ProcessVideo, WithoutMemoryTheImageIsLeftAsItWas) {
    const FRAME first = frame_of(1, 0), second = frame_of(1, 1);
    const std::vector<PIXEL_RGBA> second_alone = fresh_output(1, second, DEFAULTS);
    const struct {
        HOST_FEATURES host;
        bool result;
    } hosts[] = {{NEWEST_HOST, false}, {{2004700, false}, false}, {{2004600, false}, true}};
    for (const auto& [host, result] : hosts) {
        for (int failing = 1;; ++failing) {
            FAILING_ALLOCATOR allocations;
            allocations.failing = failing;
            DRAWN_COPIES drawn;
            drawn.allocator = allocations.allocator();
            const CALL_OUTCOME got = call_copy(&drawn, {1, 0}, 0, first, DEFAULTS, {}, host);
            allocations.failing = 0;
            if (allocations.allocations < failing) {  // every allocation of a call was had
                expect_done(got, first, fresh_output(0, first, DEFAULTS), "with all its memory");
                break;
            }
            const std::string where = "host " + std::to_string(host.version) +
                                      ", from allocation " + std::to_string(failing) +
                                      " on failing";
            EXPECT_EQ(got.result, result) << where;
            EXPECT_EQ(got.sets, 0) << where;
            EXPECT_EQ(first_rgba_difference(first.pixels, got.image), "") << where;
            // The failed frame was not stored: the next one has no history.
            expect_done(call_copy(&drawn, {1, 0}, 1, second, DEFAULTS, {}, host), second,
                        second_alone, "the call after, " + where);
        }
    }
}

// A newcomer has no previous call, so every copy holding room was called
// since: past the budget it goes without rather than drop one of them. From
// its next call on it may take the room of a copy not called since its
// previous one, the least recently used first.
TEST(ProcessVideo, PastTheBudgetANewcomerGoesWithoutThenTakesTheRoomOfTheLeastRecentlyUsed) {
    constexpr int64_t A = 1, B = 2, C = 3, D = 4;
    DRAWN_COPIES drawn;
    drawn.budget_bytes = bytes_of_one_copy() * 7 / 2;  // room for three
    MODEL model;
    const auto call = [&](int64_t effect_id, int32_t frame) {
        const FRAME input = frame_of(effect_id, frame);
        const std::vector<PIXEL_RGBA> expected = model.run(effect_id, frame, input, DEFAULTS);
        expect_done(call_video(&drawn, effect_id, frame, input, DEFAULTS), input, expected,
                    describe(effect_id, frame));
        EXPECT_LE(drawn.held_bytes, drawn.budget_bytes) << describe(effect_id, frame);
    };
    call(A, 0);
    call(B, 0);
    call(C, 0);
    call(B, 1);
    call(C, 1);
    call(D, 0);  // one too many: D keeps nothing
    model.forget(D);
    call(B, 2);
    call(C, 2);
    call(D, 1);  // A, not called since D's first call and least recently used, goes
    model.forget(A);
    call(D, 2);
    call(A, 1);         // a newcomer again
    held_output(A, 1);  // which A would have given with its history
    call(B, 3);
    call(C, 3);
    call(D, 3);
}

TEST(ProcessVideo, ACopyInACallIsNeverDropped) {
    constexpr int64_t A = 1, B = 2;
    DRAWN_COPIES drawn;
    drawn.budget_bytes = bytes_of_one_copy() * 3 / 2;  // room for one
    MODEL model;
    const FRAME a0 = frame_of(A, 0), a1 = frame_of(A, 1), b0 = frame_of(B, 0);
    expect_done(call_video(&drawn, A, 0, a0, DEFAULTS), a0, model.run(A, 0, a0, DEFAULTS),
                "A's first frame");
    const std::vector<PIXEL_RGBA> a1_expected = model.run(A, 1, a1, DEFAULTS);
    const std::vector<PIXEL_RGBA> b0_expected = model.run(B, 0, b0, DEFAULTS);
    // While A's call waits for its image, B's call takes the contexts past
    // the budget; only B, once done, may go.
    CALL_OUTCOME b0_got;
    const CALL_OUTCOME a1_got = call_video(
        &drawn, A, 1, a1, DEFAULTS, [&] { b0_got = call_video(&drawn, B, 0, b0, DEFAULTS); });
    expect_done(b0_got, b0, b0_expected, "B's call inside A's");
    expect_done(a1_got, a1, a1_expected, "A's call around B's");
    EXPECT_LE(drawn.held_bytes, drawn.budget_bytes);
    const FRAME a2 = frame_of(A, 2), b1 = frame_of(B, 1);
    expect_done(call_video(&drawn, A, 2, a2, DEFAULTS), a2, model.run(A, 2, a2, DEFAULTS),
                "A after both calls");
    expect_done(call_video(&drawn, B, 1, b1, DEFAULTS), b1, fresh_output(1, b1, DEFAULTS),
                "B after both calls");
}

// An executor that counts the jobs it hands to a pool.
struct COUNTED_POOL {
    explicit COUNTED_POOL(int threads) : pool(threads) {}
    varnel::REDUCE_EXECUTOR executor() {
        return {[](void* user, int pieces, void (*piece)(void*, int), void* work) {
                    auto* self = static_cast<COUNTED_POOL*>(user);
                    ++self->jobs;
                    const varnel::REDUCE_EXECUTOR to = self->pool.executor();
                    to.run_job(to.user, pieces, piece, work);
                },
                this};
    }
    varnel::WORKER_POOL pool;
    std::atomic<int> jobs{0};
};

// Two instances at once on the host's threads, their frames (of 3 bands)
// split over the module's worker threads or not, give the frames of one
// thread alone.
TEST(ProcessVideo, TwoInstancesFilterAtOnce) {
    constexpr int FRAMES = 6, WIDTH = 400, HEIGHT = 250;
    constexpr int64_t EFFECT_IDS[2] = {11, 12};
    std::vector<PIXEL_RGBA> expected[2][FRAMES];
    for (int e = 0; e < 2; ++e) {
        MODEL model;
        for (int f = 0; f < FRAMES; ++f)
            expected[e][f] =
                model.run(EFFECT_IDS[e], f, frame_of(EFFECT_IDS[e], f, WIDTH, HEIGHT), DEFAULTS);
    }
    for (const int workers : {1, 4}) {
        COUNTED_POOL pool(workers);
        DRAWN_COPIES drawn;
        if (workers > 1) drawn.executor = pool.executor();
        std::vector<PIXEL_RGBA> got[2][FRAMES];
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int e = 0; e < 2; ++e) {
            threads.emplace_back([&, e] {
                while (!go.load())
                    std::this_thread::yield();
                for (int f = 0; f < FRAMES; ++f)
                    got[e][f] = call_video(&drawn, EFFECT_IDS[e], f,
                                           frame_of(EFFECT_IDS[e], f, WIDTH, HEIGHT), DEFAULTS)
                                    .image;
            });
        }
        go.store(true);
        for (std::thread& thread : threads)
            thread.join();
        for (int e = 0; e < 2; ++e)
            for (int f = 0; f < FRAMES; ++f)
                EXPECT_EQ(first_rgba_difference(expected[e][f], got[e][f]), "")
                    << describe(EFFECT_IDS[e], f) << ", " << workers << " threads of the module's";
        EXPECT_EQ(pool.jobs > 0, workers > 1);
    }
}

TEST(ProcessVideo, CallsForOneCopyTakeTurns) {
    constexpr int CALLS = 20;
    DRAWN_COPIES drawn;
    std::atomic<int> inside{0}, most_inside{0}, failures{0};
    // Lingers inside the call, so that a second call let in shows.
    const auto linger = [&] {
        const int now = ++inside;
        int most = most_inside.load();
        while (now > most && !most_inside.compare_exchange_weak(most, now)) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        --inside;
    };
    const auto caller = [&](int first_frame) {
        for (int i = 0; i < CALLS; ++i) {
            const int32_t frame = first_frame + i;
            if (!call_video(&drawn, 7, frame, frame_of(7, frame), DEFAULTS, linger).result)
                ++failures;
        }
    };
    std::thread one(caller, 0), other(caller, 1000);
    one.join();
    other.join();
    EXPECT_EQ(most_inside.load(), 1);
    EXPECT_EQ(failures.load(), 0);
}

TEST(ProcessVideo, ReleasingTheIdleCopiesGivesBackAllTheyHold) {
    DRAWN_COPIES drawn;
    call_video(&drawn, 1, 0, frame_of(1, 0), DEFAULTS);
    call_video(&drawn, 2, 0, frame_of(2, 0, 64, 48), DEFAULTS);
    ASSERT_GT(drawn.held_bytes, 0u);
    release_idle_copies(&drawn);
    EXPECT_EQ(drawn.held_bytes, 0u);
    EXPECT_TRUE(drawn.copies.empty());
    EXPECT_EQ(drawn.idle_buffers, nullptr);
    // And they work as new afterwards.
    const FRAME next = frame_of(1, 1);
    expect_done(call_video(&drawn, 1, 1, next, DEFAULTS), next, fresh_output(1, next, DEFAULTS),
                "after the release");
}

// The module's own entry points: the table's func_proc_video with the items'
// values, and UninitializePlugin, after which every instance starts afresh.
TEST(Module, UninitializePluginReleasesEveryContext) {
    ASSERT_TRUE(InitializePlugin(NEWEST_HOST.version));
    constexpr int64_t EFFECT_ID = 901;
    const FRAME first = frame_of(EFFECT_ID, 0), next = frame_of(EFFECT_ID, 1);
    expect_done(call_module(EFFECT_ID, 0, first), first, fresh_output(0, first, DEFAULTS),
                "the first frame");
    held_output(EFFECT_ID, 1);  // what the next frame would give with the history kept
    UninitializePlugin();
    expect_done(call_module(EFFECT_ID, 1, next), next, fresh_output(1, next, DEFAULTS),
                "after UninitializePlugin");
}

// The values in the items when the call starts are the ones it filters with,
// whatever the host writes into them while the call runs.
TEST(Module, TheCallTakesTheItemsValuesAtItsStart) {
    ASSERT_TRUE(InitializePlugin(NEWEST_HOST.version));
    void** items = GetFilterPluginTable()->items;
    const auto track = [&](int i) -> double& {
        return static_cast<FILTER_ITEM_TRACK*>(items[i])->value;
    };
    uint8_t& check = static_cast<FILTER_ITEM_CHECK*>(items[4])->value;
    const auto write_items = [&](double luma, double cb, double cr, double ratio, uint8_t on) {
        track(0) = luma, track(1) = cb, track(2) = cr, track(3) = ratio, check = on;
    };
    const REDUCE_SETTINGS strong = {200, 180, 120, 90, false};
    const FRAME input = frame_of(902, 0);
    ASSERT_NE(
        first_rgba_difference(fresh_output(0, input, strong), fresh_output(0, input, DEFAULTS)), "")
        << "the fixture cannot tell the settings apart";

    write_items(199.5, 180, 120.2, 90, 0);
    const CALL_OUTCOME got = call_module(902, 0, input, [&] {
        const REDUCE_SETTINGS d = DEFAULTS;
        write_items(d.threshold_y, d.threshold_cb, d.threshold_cr, d.ratio, 1);
    });
    expect_done(got, input, fresh_output(0, input, strong), "the items' values at the start");
    UninitializePlugin();
}

// UninitializePlugin, and a host's next InitializePlugin, while four host
// threads are inside the video call with frames of several bands: every call
// gives its frame as it does alone, and the sanitizers see no pool freed
// under a job. Each call is its object's frame 0, which no history changes.
TEST(Module, UninitializePluginWhileHostThreadsFilterLosesNoFrame) {
    setenv("VARNEL_THREADS", "4", 1);
    ASSERT_TRUE(InitializePlugin(NEWEST_HOST.version));
    // Two bands: small calls, so that jobs start and end as often as they can.
    constexpr int32_t WIDTH = 400, HEIGHT = 200;
    constexpr int64_t FIRST_EFFECT_ID = 950;
    FRAME inputs[4];
    std::vector<PIXEL_RGBA> expected[4];
    for (int t = 0; t < 4; ++t) {
        inputs[t] = frame_of(FIRST_EFFECT_ID + t, 0, WIDTH, HEIGHT);
        expected[t] = fresh_output(0, inputs[t], DEFAULTS);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> faults{0}, calls{0};
    std::vector<std::thread> hosts;
    for (int t = 0; t < 4; ++t)
        hosts.emplace_back([&, t] {
            while (!stop) {
                const CALL_OUTCOME got = call_module(FIRST_EFFECT_ID + t, 0, inputs[t]);
                faults += !got.result || first_rgba_difference(expected[t], got.image) != "";
                ++calls;
            }
        });
    for (int k = 0; k < 300; ++k) {
        wait_for_more(calls, 1);
        UninitializePlugin();
        ASSERT_TRUE(InitializePlugin(NEWEST_HOST.version));
    }
    stop = true;
    for (std::thread& host : hosts)
        host.join();
    EXPECT_EQ(faults.load(), 0);
    UninitializePlugin();
    unsetenv("VARNEL_THREADS");
}

}  // namespace
