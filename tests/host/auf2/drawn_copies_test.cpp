// One effect instance called for several drawn copies in a frame: the parts
// of an object drawn as individual objects, and the objects a filter effect
// applies to. Each copy holds its own history, keeps it within the budget
// while the editor draws the copies in turn, goes with its instance when the
// host destroys that, and the work buffers shrink once no call needs them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/auf2/drawn_copies.h"
#include "host/auf2/func_proc_video.h"
#include "tests/host/auf2/video_calls.h"

namespace {

using namespace varnel::auf2;

using varnel::REDUCE_SETTINGS;

constexpr REDUCE_SETTINGS DEFAULTS = varnel::DEFAULT_SETTINGS;
constexpr int FRAMES = 4;

struct COPY_CASE {
    CALL_TARGET target;
    int32_t width, height;
    uint32_t variant;  // the copy's scene

    FRAME frame(int32_t f) const { return test_frame(width, height, f, variant); }
};

std::string describe(const COPY_CASE& c, int32_t frame) {
    return "object " + std::to_string(c.target.object_id) + " part " +
           std::to_string(c.target.index) + " frame " + std::to_string(frame);
}

// What each copy gives filtered alone, its frames in order.
std::vector<std::vector<PIXEL_RGBA>> alone(const COPY_CASE& c, const HOST_FEATURES& host) {
    DRAWN_COPIES drawn;
    std::vector<std::vector<PIXEL_RGBA>> outputs;
    for (int32_t f = 0; f < FRAMES; ++f)
        outputs.push_back(call_copy(&drawn, c.target, f, c.frame(f), DEFAULTS, {}, host).image);
    EXPECT_NE(first_rgba_difference(outputs[2], fresh_output(2, c.frame(2), DEFAULTS)), "")
        << "the fixture cannot tell a kept history from none";
    return outputs;
}

// The copies called in turn, frame after frame, each as it is alone.
void expect_each_as_alone(const std::vector<COPY_CASE>& copies, const HOST_FEATURES& host) {
    std::vector<std::vector<std::vector<PIXEL_RGBA>>> expected;
    for (const COPY_CASE& c : copies)
        expected.push_back(alone(c, host));
    DRAWN_COPIES drawn;
    for (int32_t f = 0; f < FRAMES; ++f)
        for (size_t k = 0; k < copies.size(); ++k)
            EXPECT_EQ(first_rgba_difference(expected[k][size_t(f)],
                                            call_copy(&drawn, copies[k].target, f,
                                                      copies[k].frame(f), DEFAULTS, {}, host)
                                                .image),
                      "")
                << describe(copies[k], f);
}

// A text of three characters of three sizes, drawn one object each.
TEST(DrawnCopies, ThreePartsOfOneInstanceEachGiveWhatThePartGivesAlone) {
    const std::vector<COPY_CASE> parts = {
        {{31, 3, 0, 3}, 48, 32, 1},
        {{31, 3, 1, 3}, 32, 40, 2},
        {{31, 3, 2, 3}, 48, 32, 3},
    };
    expect_each_as_alone(parts, NEWEST_HOST);
    expect_each_as_alone(parts, {2004600, false});  // the first host to number the parts
}

// A filter effect applied to two objects, drawn in turn.
TEST(DrawnCopies, TwoDrawnObjectsAlternatingEachGiveWhatTheObjectGivesAlone) {
    const std::vector<COPY_CASE> objects = {
        {{51, 5}, 48, 32, 4},
        {{51, 6}, 48, 32, 5},
    };
    expect_each_as_alone(objects, NEWEST_HOST);
    expect_each_as_alone(objects, {2001400, false});  // a host without effect_id: by object
}

// What one copy holds after a frame of 48 x 32 pixels with the time axis:
// its history, the call's work buffers lending it their tables.
size_t bytes_of_one_copy() {
    varnel::REDUCE_TABLES* tables = varnel::make_reduce_tables(varnel::HEAP_ALLOCATOR);
    varnel::REDUCE_CONTEXT context = varnel::make_reduce_context();
    varnel::lend_reduce_tables(&context, tables);
    const size_t bytes = varnel::reserved_context_bytes(&context, 48 * 32, true, true);
    varnel::release_reduce_tables(varnel::HEAP_ALLOCATOR, tables);
    return bytes;
}

// Copies drawn in turn, frame after frame, more than the budget holds: the
// ones that fit (the first to come) keep holding, only the others go
// without. Under a rule of least recently used out, none would hold.
TEST(DrawnCopies, PastTheBudgetTheCopiesThatFitKeepHoldingInTheCycle) {
    const struct {
        int copies;
        int fit;
    } cycles[] = {{10, 9}, {36, 33}, {3, 2}};
    for (const auto& cycle : cycles) {
        DRAWN_COPIES drawn;
        drawn.budget_bytes = bytes_of_one_copy() * size_t(cycle.fit) + bytes_of_one_copy() / 2;
        MODEL model;
        int held = 0;
        for (int32_t f = 0; f < FRAMES; ++f) {
            for (int k = 0; k < cycle.copies; ++k) {
                const COPY_CASE c = {{100 + k, k}, 48, 32, uint32_t(k)};
                const FRAME input = c.frame(f);
                const MODEL::KEY key = {k, 0, 0};
                const bool fits = k < cycle.fit;
                const std::vector<PIXEL_RGBA> expected =
                    fits ? model.run(key, f, input, DEFAULTS) : fresh_output(f, input, DEFAULTS);
                const CALL_OUTCOME got = call_copy(&drawn, c.target, f, input, DEFAULTS);
                EXPECT_TRUE(got.result);
                EXPECT_EQ(first_rgba_difference(expected, got.image), "")
                    << cycle.copies << " copies, " << describe(c, f);
                if (f > 0 &&
                    first_rgba_difference(fresh_output(f, input, DEFAULTS), got.image) != "")
                    ++held;
                EXPECT_LE(drawn.held_bytes, drawn.budget_bytes);
            }
        }
        EXPECT_EQ(held, cycle.fit * (FRAMES - 1)) << cycle.copies << " copies";
    }
}

// With user data the instance is known by its token: its copies go when the
// host destroys it, one in a call once the call is done, and the other
// instances keep theirs.
TEST(DrawnCopies, ACopyGoesWithItsInstance) {
    constexpr HOST_FEATURES HOST = {2010200, true};
    void* const first = reinterpret_cast<void*>(uintptr_t(1));
    void* const second = reinterpret_cast<void*>(uintptr_t(2));
    DRAWN_COPIES drawn;
    MODEL model;
    const auto call = [&](void* token, int32_t index, int32_t f,
                          const std::function<void()>& during_get = {}) {
        const FRAME input = test_frame(48, 32, f, uint32_t(index));
        const MODEL::KEY key = {int64_t(reinterpret_cast<uintptr_t>(token)), 0, index};
        const std::vector<PIXEL_RGBA> expected = model.run(key, f, input, DEFAULTS);
        const CALL_OUTCOME got =
            call_copy(&drawn, {9, 0, index, 2, token}, f, input, DEFAULTS, during_get, HOST);
        EXPECT_EQ(first_rgba_difference(expected, got.image), "")
            << "token " << std::get<0>(key) << " part " << index << " frame " << f;
    };
    call(first, 0, 0);
    call(first, 1, 0);
    call(second, 0, 0);
    ASSERT_EQ(drawn.held_bytes, 3 * bytes_of_one_copy());
    // The host destroys the first instance while its part 1 is in a call.
    call(first, 1, 1, [&] {
        forget_instance(&drawn, 1);
        EXPECT_EQ(drawn.held_bytes, 2 * bytes_of_one_copy()) << "part 0 goes at once";
    });
    EXPECT_EQ(drawn.held_bytes, bytes_of_one_copy()) << "part 1 goes after its call";
    EXPECT_EQ(drawn.copies.size(), 1u);
    call(second, 0, 1);  // still held
    forget_instance(&drawn, 2);
    forget_instance(&drawn, 2);  // twice, or for nothing: no harm
    EXPECT_EQ(drawn.held_bytes, 0u);
    EXPECT_TRUE(drawn.copies.empty());
}

// Copies refused a history keep only what the budget's rule needs of them,
// and of the idle ones no more than MOST_EMPTY_COPIES, the most recent.
TEST(DrawnCopies, FewEnoughCopiesThatHoldNothingAreKept) {
    DRAWN_COPIES drawn;
    drawn.budget_bytes = 0;  // every copy goes without
    const FRAME pixel = test_frame(1, 1, 0);
    constexpr int64_t CALLS = int64_t(MOST_EMPTY_COPIES) + 10;
    for (int64_t k = 0; k < CALLS; ++k)
        ASSERT_TRUE(call_copy(&drawn, {k, k}, 0, pixel, DEFAULTS).result);
    EXPECT_EQ(drawn.held_bytes, 0u);
    EXPECT_EQ(drawn.copies.size(), MOST_EMPTY_COPIES);
    EXPECT_EQ(drawn.empty_copies, MOST_EMPTY_COPIES);
    EXPECT_EQ(drawn.copies.count({false, CALLS - 1, CALLS - 1, 0}), 1u) << "the latest stays";
    EXPECT_EQ(drawn.copies.count({false, 0, 0, 0}), 0u) << "the oldest goes";
}

uint64_t fake_now = 0;
uint64_t fake_clock() {
    return fake_now;
}

size_t idle_capacity(const DRAWN_COPIES& drawn) {
    size_t pixels = 0;
    for (const FRAME_BUFFERS* b = drawn.idle_buffers; b; b = b->next_idle)
        pixels += b->capacity;
    return pixels;
}

// Three large calls at once leave three large sets of work buffers; once no
// call has needed them for BUFFER_LINGER_MS, small calls leave small ones.
TEST(DrawnCopies, WorkBuffersShrinkOnceNoCallNeedsThem) {
    constexpr int32_t LARGE = 640, SMALL = 16;
    DRAWN_COPIES drawn;
    drawn.now_ms = fake_clock;
    fake_now = 1000;
    const FRAME large = test_frame(LARGE, LARGE, 0), small = test_frame(SMALL, SMALL, 0);
    const auto small_call = [&] { call_copy(&drawn, {1, 1}, 0, small, DEFAULTS); };
    call_copy(&drawn, {2, 2}, 0, large, DEFAULTS, [&] {
        call_copy(&drawn, {3, 3}, 0, large, DEFAULTS, [&] {
            call_copy(&drawn, {4, 4}, 0, large, DEFAULTS);
        });
    });
    constexpr size_t LARGE_PIXELS = size_t(LARGE) * LARGE;
    EXPECT_EQ(idle_capacity(drawn), 3 * LARGE_PIXELS);

    fake_now += BUFFER_LINGER_MS - 1;
    small_call();
    EXPECT_EQ(idle_capacity(drawn), 3 * LARGE_PIXELS) << "needed a moment ago: kept";

    fake_now += 1;
    small_call();
    small_call();
    EXPECT_EQ(idle_capacity(drawn), size_t(SMALL) * SMALL);
}

}  // namespace
