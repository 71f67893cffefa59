// func_proc's own part of a call: the settings it reads from the host's
// tracks and check, and what it reports when the core has or lacks its
// memory. What the core does without its memory is the core's tests' part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/auf/func_proc.h"
#include "host/auf/records.h"
#include "tests/support/failing_allocator.h"
#include "tests/support/pixel_difference.h"

namespace {

using namespace varnel;
using namespace varnel::auf;

int get_frame(void*) {
    return 7;
}

// A frame whose rare values lie close to common ones, which absorb them.
std::vector<PIXEL_YC> mergeable_image(int32_t n) {
    std::vector<PIXEL_YC> image;
    for (int32_t i = 0; i < n; ++i)
        image.push_back({int16_t(i % 8 == 0 ? 5 : 0), int16_t(i % 4 == 0 ? -7 : 0), 0});
    return image;
}

TEST(ProcessFrame, TakesTheTracksAsTheyAreAndAnyCheckButZeroAsOn) {
    const struct {
        int track[4];
        int check;
        REDUCE_SETTINGS expected;
    } cases[] = {
        {{0, 0, 0, 0}, 0, {0, 0, 0, 0, false}},
        {{255, 255, 255, 100}, 1, {255, 255, 255, 100, true}},
        {{50, 80, 51, 30}, -1, {50, 80, 51, 30, true}},
        {{1, 254, 2, 99}, 2, {1, 254, 2, 99, true}},
        {{300, 65535, -5, 130}, 1, {300, 65535, -5, 130, true}},
        {{-5, 300, 65536, -20}, 0, {-5, 300, 65536, -20, false}},
    };
    for (const auto& c : cases) {
        const REDUCE_SETTINGS got = settings_from_host(c.track, &c.check);
        SCOPED_TRACE(testing::Message() << "check " << c.check << ", luma " << c.track[0]);
        EXPECT_EQ(got.threshold_y, c.expected.threshold_y);
        EXPECT_EQ(got.threshold_cb, c.expected.threshold_cb);
        EXPECT_EQ(got.threshold_cr, c.expected.threshold_cr);
        EXPECT_EQ(got.ratio, c.expected.ratio);
        EXPECT_EQ(got.time_axis, c.expected.time_axis);
    }
}

// 0 with the image area untouched when the core has no memory; 1 with the
// frame filtered as the core filters it when it has.
TEST(ProcessFrame, ReportsWhetherTheCoreHadItsMemory) {
    const std::vector<PIXEL_YC> input = mergeable_image(64);
    std::vector<PIXEL_YC> filtered = input;
    REDUCE_CONTEXT_OWNER reference;
    ASSERT_TRUE(reduce_frame(reference.get(), filtered.data(), nullptr, int32_t(filtered.size()),
                             DEFAULT_SETTINGS, 7, nullptr));
    ASSERT_NE(first_difference(input.data(), filtered.data(), 64), "")
        << "the fixture cannot tell a filtered frame";

    for (const bool has_memory : {false, true}) {
        SCOPED_TRACE(has_memory ? "with memory" : "without memory");
        FAILING_ALLOCATOR failing;
        failing.failing = has_memory ? 0 : 1;
        const REDUCE_ALLOCATOR allocator = failing.allocator();
        REDUCE_CONTEXT_OWNER context(&allocator);

        int track[] = {DEFAULT_SETTINGS.threshold_y, DEFAULT_SETTINGS.threshold_cb,
                       DEFAULT_SETTINGS.threshold_cr, DEFAULT_SETTINGS.ratio};
        int check = DEFAULT_SETTINGS.time_axis;
        EXFUNC exfunc = {};
        exfunc.get_frame = get_frame;
        FILTER filter = {};
        filter.track = track;
        filter.check = &check;
        filter.exfunc = &exfunc;
        std::vector<PIXEL_YC> image = input;
        FILTER_PROC_INFO info = {};
        info.ycp_edit = image.data();
        info.w = info.max_w = int(image.size());
        info.h = info.max_h = 1;

        EXPECT_EQ(process_frame(&filter, &info, context.get()), has_memory ? 1 : 0);
        EXPECT_GT(failing.allocations, 0);
        EXPECT_EQ(first_difference((has_memory ? filtered : input).data(), image.data(), 64), "");
    }
}

}  // namespace
