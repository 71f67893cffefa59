// Sequences of frames through the time axis, worked out by hand, run through
// the filter and through the literal reference alike. The ratio is 0, so the
// merge passes leave every frame as it is and only the time axis acts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "reduce/context.h"
#include "reduce/history.h"
#include "reduce/reduce.h"
#include "tests/reference/literal_time_axis.h"
#include "tests/support/pixel_difference.h"

namespace {

using namespace varnel;

// Frame -1 looks for a slot holding -2 as well, so matching on the number alone would take an
// empty slot for its predecessor; one sequence covers that.
constexpr int32_t EMPTY = -2;  // what an empty slot's frame number reads

// Steps are written as brace lists, so the order of the members is the format of the table. The
// settings come last so that a step can leave them out.
struct STEP {
    int32_t frame;
    // False runs the frame with the time axis off: it replaces settings.time_axis for the filter
    // and takes the history away from the reference.
    bool check;
    std::vector<PIXEL_YC> input;
    // What the frame becomes and, with the check on, what its slot stores: the next frame is
    // compared with these values, not with the input.
    std::vector<PIXEL_YC> output;
    int32_t slot_a, slot_b;  // the frames the slots hold afterwards
    REDUCE_SETTINGS settings = {50, 50, 50, 0, true};
};

// The steps share one state and depend on their order, since each finds the slots as the steps
// before it left them.
struct SEQUENCE {
    const char* name;
    std::vector<STEP> steps;
};

// Holding needs every difference to be below its threshold, so with 0 for y not even an unchanged
// y is close enough.
const REDUCE_SETTINGS THRESHOLD_Y_0 = {0, 50, 50, 0, true};
// Three different numbers show a threshold applied to the wrong component: against a stored 100, a
// cb of 159 can be held and 160 cannot, while for cr the limit lies between 169 and 170.
const REDUCE_SETTINGS DISTINCT_THRESHOLDS = {50, 60, 70, 0, true};

// A frame looks for the slot holding its number less one and is written to the other slot, or to
// slot a where neither holds it. In the second sequence 140 is 40 from 100 and becomes 100; 145 is
// 45 from the stored 100 and becomes 100 too; 160 is 60 away and stays. Had the slot stored the
// raw 145, 160 would be only 15 away and would be held.
const SEQUENCE SEQUENCES[] = {
    {"frames 10 to 13 in order alternate between the slots",
     {{10, true, {{100, 0, 0}}, {{100, 0, 0}}, 10, EMPTY},
      {11, true, {{110, 0, 0}}, {{100, 0, 0}}, 10, 11},
      {12, true, {{90, 0, 0}}, {{100, 0, 0}}, 12, 11},
      {13, true, {{120, 0, 0}}, {{100, 0, 0}}, 12, 13}}},
    {"a held value lasts while each new value stays within threshold of it",
     {{1, true, {{100, 0, 0}}, {{100, 0, 0}}, 1, EMPTY},
      {2, true, {{140, 0, 0}}, {{100, 0, 0}}, 1, 2},
      {3, true, {{145, 0, 0}}, {{100, 0, 0}}, 3, 2},
      {4, true, {{160, 0, 0}}, {{160, 0, 0}}, 3, 4}}},
    {"processing a frame again reads the frame before it and overwrites its own slot",
     {{20, true, {{100, 0, 0}}, {{100, 0, 0}}, 20, EMPTY},
      {21, true, {{300, 0, 0}}, {{300, 0, 0}}, 20, 21},
      {21, true, {{120, 0, 0}}, {{100, 0, 0}}, 20, 21},
      {22, true, {{290, 0, 0}}, {{290, 0, 0}}, 22, 21}}},
    {"after a jump the frame goes to slot a, whatever it held",
     {{30, true, {{100, 0, 0}}, {{100, 0, 0}}, 30, EMPTY},
      {31, true, {{110, 0, 0}}, {{100, 0, 0}}, 30, 31},
      {50, true, {{120, 0, 0}}, {{120, 0, 0}}, 50, 31},
      {32, true, {{130, 0, 0}}, {{100, 0, 0}}, 32, 31}}},
    {"with the check off the slots are left alone; on again, an old slot can serve",
     {{40, true, {{100, 0, 0}}, {{100, 0, 0}}, 40, EMPTY},
      {41, false, {{120, 0, 0}}, {{120, 0, 0}}, 40, EMPTY},
      {42, false, {{130, 0, 0}}, {{130, 0, 0}}, 40, EMPTY},
      {41, true, {{120, 0, 0}}, {{100, 0, 0}}, 40, 41}}},
    {"frame 0 on a fresh state finds no previous slot",
     {{0, true, {{10, 10, 10}}, {{10, 10, 10}}, 0, EMPTY}}},
    {"frame -1 on a fresh state finds no previous slot either",
     {{-1, true, {{10, 10, 10}}, {{10, 10, 10}}, -1, EMPTY}}},
    {"the frame before the lowest frame number is not the highest",
     {{INT32_MAX, true, {{10, 10, 10}}, {{10, 10, 10}}, INT32_MAX, EMPTY},
      {INT32_MIN, true, {{20, 20, 20}}, {{20, 20, 20}}, INT32_MIN, EMPTY}}},
    {"a pixel is held as a whole or not at all",
     {{60, true, {{100, 0, 0}, {-500, 200, 300}}, {{100, 0, 0}, {-500, 200, 300}}, 60, EMPTY},
      {61, true, {{110, 10, 100}, {-490, 210, 290}}, {{110, 10, 100}, {-500, 200, 300}}, 60, 61}}},
    {"a difference equal to a component's threshold keeps the new pixel",
     {{70, true, std::vector<PIXEL_YC>(6, {100, 100, 100}),
       std::vector<PIXEL_YC>(6, {100, 100, 100}), 70, EMPTY, DISTINCT_THRESHOLDS},
      {71,
       true,
       {{150, 100, 100},
        {100, 160, 100},
        {100, 100, 170},
        {50, 40, 30},
        {149, 41, 31},
        {51, 159, 169}},
       {{150, 100, 100},
        {100, 160, 100},
        {100, 100, 170},
        {50, 40, 30},
        {100, 100, 100},
        {100, 100, 100}},
       70,
       71,
       DISTINCT_THRESHOLDS}}},
    {"a threshold of 0 holds no pixel, but the frame is still stored",
     {{80, true, {{100, 0, 0}}, {{100, 0, 0}}, 80, EMPTY, THRESHOLD_Y_0},
      {81, true, {{101, 1, 1}}, {{101, 1, 1}}, 80, 81, THRESHOLD_Y_0},
      {82, true, {{110, 0, 0}}, {{101, 1, 1}}, 82, 81}}},
    {"new room in the slots starts zero-filled; pixels are matched by position",
     {{90, true, {{500, 500, 500}}, {{500, 500, 500}}, 90, EMPTY},
      {91,
       true,
       {{510, 490, 500}, {10, -10, 20}, {-200, 300, 40}},
       {{500, 500, 500}, {0, 0, 0}, {-200, 300, 40}},
       90,
       91}}},
    {"a smaller frame leaves the rest of its slot as it was",
     {{100,
       true,
       {{100, 100, 100}, {200, 200, 200}, {300, 300, 300}},
       {{100, 100, 100}, {200, 200, 200}, {300, 300, 300}},
       100,
       EMPTY},
      {101,
       true,
       {{-100, -100, -100}, {-200, -200, -200}, {-300, -300, -300}},
       {{-100, -100, -100}, {-200, -200, -200}, {-300, -300, -300}},
       100,
       101},
      {102, true, {{-110, -110, -110}}, {{-100, -100, -100}}, 102, 101},
      {103,
       true,
       {{-90, -90, -90}, {210, 210, 210}, {-290, -290, -290}},
       {{-100, -100, -100}, {200, 200, 200}, {-290, -290, -290}},
       102,
       103}}},
};

// The filter and the reference behind one face: a step, then the frames the
// slots hold.
struct FILTER_STATE {
    // The default lets expect_sequences() make this state without arguments, as it makes a
    // LITERAL_HISTORY.
    explicit FILTER_STATE(const REDUCE_ALLOCATOR* allocator = nullptr) : context(allocator) {}
    // Kept for a whole sequence, because the history inside has to last from step to step.
    REDUCE_CONTEXT_OWNER context;
};

// Blocks full of a pattern rather than zeros, and no zeroed ones of the
// allocator's own: room of the history read before it is written would show.
void* patterned_block(void*, size_t bytes) {
    void* block = std::malloc(bytes);
    // Each 16-bit component of the pattern reads -23131, far from the values in the sequences.
    // Where a slot grows, {10, -10, 20} is expected to be held as {0, 0, 0}; compared with the
    // pattern it would stay as it is.
    if (block) std::memset(block, 0xA5, bytes);
    return block;
}

void release_patterned_block(void*, void* block) {
    std::free(block);
}

// The states hand on this object's address, so it has static storage and outlives them.
constexpr REDUCE_ALLOCATOR PATTERNED_ALLOCATOR = {patterned_block, release_patterned_block,
                                                  nullptr};

// Differs in the allocator alone; being a FILTER_STATE, it uses the same run_step() and
// slot_frames() overloads.
struct PATTERNED_FILTER_STATE : FILTER_STATE {
    PATTERNED_FILTER_STATE() : FILTER_STATE(&PATTERNED_ALLOCATOR) {}
};

void run_step(FILTER_STATE& state, std::vector<PIXEL_YC>& pixels, const STEP& step) {
    REDUCE_SETTINGS settings = step.settings;
    settings.time_axis = step.check;
    // A fatal assertion needs a function returning void and leaves just that function, so after a
    // failure here the caller still makes its checks and goes on to the next step.
    ASSERT_TRUE(reduce_frame(state.context.get(), pixels.data(), nullptr, int32_t(pixels.size()),
                             settings, step.frame, nullptr));
}

// Looks inside the context, because a wrong choice of slot can leave this step's pixels right and
// spoil a later step.
std::pair<int32_t, int32_t> slot_frames(FILTER_STATE& state) {
    const TIME_AXIS_HISTORY& history = context_fields(state.context.get()).state->history;
    return {history.history_a.frame, history.history_b.frame};
}

void run_step(LITERAL_HISTORY& history, std::vector<PIXEL_YC>& pixels, const STEP& step) {
    // The reference has the time axis switched off by getting no history; settings.time_axis
    // reaches it as the step gives it.
    literal_filter_frame(pixels.data(), int32_t(pixels.size()), step.settings, step.frame,
                         step.check ? &history : nullptr);
}

std::pair<int32_t, int32_t> slot_frames(const LITERAL_HISTORY& history) {
    return {history.history_a.frame, history.history_b.frame};
}

// STATE needs a default constructor and an overload each of run_step() and slot_frames().
template <class STATE>
void expect_sequences() {
    for (const SEQUENCE& sequence : SEQUENCES) {
        SCOPED_TRACE(sequence.name);
        // Made anew for each sequence, so that both slots start empty.
        STATE state;
        for (size_t k = 0; k < sequence.steps.size(); ++k) {
            const STEP& step = sequence.steps[k];
            SCOPED_TRACE(testing::Message() << "step " << k << ", frame " << step.frame);
            // Both ways filter in place, so the table's input is copied first.
            std::vector<PIXEL_YC> pixels = step.input;
            run_step(state, pixels, step);
            // The length is taken from the input, so a step's output must list as many pixels.
            EXPECT_EQ(first_difference(step.output.data(), pixels.data(), int64_t(pixels.size())),
                      "");
            EXPECT_EQ(slot_frames(state), std::pair(step.slot_a, step.slot_b));
        }
    }
}

TEST(TimeAxisSequences, Filter) {
    expect_sequences<FILTER_STATE>();
}

TEST(TimeAxisSequences, FilterOnAnAllocatorWithoutZeroedBlocks) {
    expect_sequences<PATTERNED_FILTER_STATE>();
}

// The reference has to meet the results worked out by hand too, since other tests take its output
// as the expected one.
TEST(TimeAxisSequences, LiteralReference) {
    expect_sequences<LITERAL_HISTORY>();
}

}  // namespace
