// The merge pass on small frames whose outcome is worked out by hand, run
// through the filter and through the literal reference alike, in each of the
// three components.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "reduce/reduce.h"
#include "tests/reference/literal_reduce.h"

namespace {

using namespace varnel;

// Each row of the case table describes a frame as runs of equal pixels, with the value each run
// must end up with. A row is expanded into shuffled pixels, handed through a function pointer to
// the filter or the reference, and checked pixel by pixel against the run that the old value
// belongs to. Both passes share one signature and one table, so a failure in one alone points at
// that pass, while a failure in both points at the row. Values must be distinct within a row,
// since a pixel is traced back by its value alone.
struct RUN {
    int16_t value;
    int32_t population;
    int16_t takes;  // the value its pixels end up with
};

// The threshold is given to the component under test alone, while the ratio is a single setting
// for the whole frame. The order of the runs carries no meaning for the pass, as the pixels are
// shuffled first.
struct EDGE_CASE {
    const char* name;
    int threshold;
    int ratio;
    std::vector<RUN> runs;
};

// In the row called worked example, 10 has the most pixels and goes first: it takes the 5 pixels
// of 11, but the 40 of 12 are too many at ratio 30 and stop it. 12 then has its own turn and takes
// the 2 pixels of 13.
const EDGE_CASE EDGE_CASES[] = {
    {"a threshold of 0 leaves every value (ratio 1)",
     0,
     1,
     {{10, 100, 10}, {11, 1, 11}, {12, 5, 12}}},
    {"a threshold of 0 leaves every value (ratio 100)",
     0,
     100,
     {{10, 100, 10}, {11, 1, 11}, {12, 5, 12}}},
    {"a single value is left as it is", 300, 100, {{-7, 50, -7}}},
    {"at ratio 100 an equally populous neighbour is absorbed", 5, 100, {{10, 3, 10}, {12, 3, 10}}},
    {"equal populations take turns in ascending signed value", 5, 100, {{-1, 3, -1}, {1, 3, -1}}},
    {"equal populations of thousands of pixels take turns in ascending value",
     5,
     100,
     {{-1, 3000, -1}, {1, 3000, -1}}},
    {"an equal neighbour passes when K * (100 - P) < P", 5, 91, {{10, 10, 10}, {12, 10, 10}}},
    {"an equal neighbour stops the walk when K * (100 - P) >= P",
     5,
     90,
     {{10, 10, 10}, {12, 10, 12}}},
    {"ratio 30, population 10: a neighbour of 3 passes", 5, 30, {{10, 10, 10}, {11, 3, 10}}},
    {"ratio 30, population 10: a neighbour of 4 stops the walk and hides what lies beyond",
     5,
     30,
     {{10, 10, 10}, {11, 4, 11}, {12, 1, 11}}},
    {"one-pixel runs absorb each other from ratio 51", 5, 51, {{10, 1, 10}, {12, 1, 10}}},
    {"one-pixel runs do not absorb each other up to ratio 50", 5, 50, {{10, 1, 10}, {12, 1, 12}}},
    {"a neighbour exactly the threshold away stops the walk", 5, 100, {{10, 10, 10}, {15, 1, 15}}},
    {"a neighbour just inside the threshold is absorbed", 6, 100, {{10, 10, 10}, {15, 1, 10}}},
    {"a run absorbs on both sides", 6, 100, {{5, 1, 10}, {10, 10, 10}, {15, 1, 10}}},
    {"worked example", 5, 30, {{10, 100, 10}, {11, 5, 10}, {12, 40, 12}, {13, 2, 12}}},
    {"the absorbing population does not grow as it absorbs",
     5,
     30,
     {{10, 10, 10}, {11, 3, 10}, {12, 3, 10}, {13, 4, 13}}},
    {"distances are taken from the absorbing value, not between neighbours",
     5,
     100,
     {{10, 10, 10}, {13, 1, 10}, {16, 1, 16}, {19, 1, 16}}},
    {"a run absorbed before its turn takes no turn",
     5,
     100,
     {{10, 10, 10}, {12, 5, 10}, {16, 1, 16}}},
    {"an absorbed run keeps its first absorber's value when a later walk passes it",
     5,
     80,
     {{10, 10, 10}, {12, 1, 10}, {14, 9, 14}}},
    {"ratio 0 absorbs nothing", 300, 0, {{10, 100, 10}, {11, 1, 11}, {12, 1, 12}}},
    {"a negative ratio lets every population pass",
     5,
     -30,
     {{10, 1, 11}, {11, 100, 11}, {12, 100, 11}}},
    {"the two ends are 65,535 apart",
     65535,
     100,
     {{INT16_MIN, 10, INT16_MIN}, {INT16_MAX, 1, INT16_MAX}}},
    {"the two ends merge at a threshold of 65,536",
     65536,
     100,
     {{INT16_MIN, 10, INT16_MIN}, {INT16_MAX, 1, INT16_MIN}}},
};

using FILTER_PASS = void (*)(PIXEL_YC* pixels, int32_t n, const REDUCE_SETTINGS& settings);

// A new context for each call keeps earlier frames out of the result, and the null mask lets every
// pixel take part. A failed ASSERT_TRUE leaves this function alone, so the caller still goes on to
// compare the pixels.
void filter_pass(PIXEL_YC* pixels, int32_t n, const REDUCE_SETTINGS& settings) {
    REDUCE_CONTEXT_OWNER context;
    ASSERT_TRUE(reduce_frame(context.get(), pixels, nullptr, n, settings, 0, nullptr));
}

void reference_pass(PIXEL_YC* pixels, int32_t n, const REDUCE_SETTINGS& settings) {
    literal_reduce(pixels, n, settings);
}

struct COMPONENT {
    const char* name;
    int16_t PIXEL_YC::*member;
    int REDUCE_SETTINGS::*threshold;
};

// Each row must pair a pixel member with the threshold of the same component, as the check writes
// the case's values through one and its threshold through the other.
const COMPONENT COMPONENTS[] = {{"y", &PIXEL_YC::y, &REDUCE_SETTINGS::threshold_y},
                                {"cb", &PIXEL_YC::cb, &REDUCE_SETTINGS::threshold_cb},
                                {"cr", &PIXEL_YC::cr, &REDUCE_SETTINGS::threshold_cr}};

// The case's values in one component, in shuffled pixel order, the other two
// components constant. Their thresholds differ from the case's, so a pass
// that took the wrong one would show.
void expect_edge_case(FILTER_PASS pass, const EDGE_CASE& c, const COMPONENT& component) {
    SCOPED_TRACE(testing::Message() << c.name << ", in " << component.name);
    std::vector<PIXEL_YC> pixels;
    for (const RUN& run : c.runs) {
        PIXEL_YC p = {0, 0, 0};
        p.*component.member = run.value;
        pixels.insert(pixels.end(), size_t(run.population), p);
    }
    // The fixed seed gives both passes the same pixel order, so their results on a case can be
    // compared.
    std::shuffle(pixels.begin(), pixels.end(), std::mt19937(7));
    // The pass works in place, so the old values, the key to each pixel's run, are kept aside
    // first.
    const std::vector<PIXEL_YC> input = pixels;

    // A case threshold of 5 puts 0 beside it, under which nothing would merge; a case threshold of
    // 0 puts 1000 beside it, under which neighbouring values could.
    const int other_threshold = c.threshold == 0 ? 1000 : 0;
    REDUCE_SETTINGS settings = {other_threshold, other_threshold, other_threshold, c.ratio, false};
    settings.*component.threshold = c.threshold;
    pass(pixels.data(), int32_t(pixels.size()), settings);

    for (size_t i = 0; i < pixels.size(); ++i) {
        const int16_t value = input[i].*component.member;
        // The search needs no check for the end, because every pixel was made from one of these
        // runs.
        const auto run = std::find_if(c.runs.begin(), c.runs.end(),
                                      [value](const RUN& r) { return r.value == value; });
        PIXEL_YC expected = {0, 0, 0};
        expected.*component.member = run->takes;
        ASSERT_EQ(pixels[i].y, expected.y) << "pixel " << i << " of value " << value;
        ASSERT_EQ(pixels[i].cb, expected.cb) << "pixel " << i << " of value " << value;
        ASSERT_EQ(pixels[i].cr, expected.cr) << "pixel " << i << " of value " << value;
    }
}

// A failed comparison ends one case in one component; the loops carry on, so a single run reports
// every failing pair.
void expect_edge_cases(FILTER_PASS pass) {
    for (const EDGE_CASE& c : EDGE_CASES) {
        for (const COMPONENT& component : COMPONENTS)
            expect_edge_case(pass, c, component);
    }
}

TEST(MergeEdgeCases, Filter) {
    expect_edge_cases(filter_pass);
}

TEST(MergeEdgeCases, LiteralReference) {
    expect_edge_cases(reference_pass);
}

}  // namespace
