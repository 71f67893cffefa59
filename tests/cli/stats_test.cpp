#include "cli/watch/stats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/input/y4m.h"
#include "reduce/reduce.h"

namespace {

using namespace varnel;
using namespace varnel::cli;

// Four pixels over two frames, thresholds Y 10, Cb 10, Cr 5, ratio 50.
//   frame 0: Y 100 x3 absorbs 105 (1 x 100 / 50 = 2 <= 3, 5 < 10): 2 -> 1;
//            Cr 0, 10, 20 lie 10 apart, at least the threshold: 3 -> 3.
//   frame 1: Y 100 x2 absorbs 103 and stops at 140 (40 >= 10): 3 -> 2;
//            the time axis holds pixels 0-2; pixel 3 differs in Y and Cr.
const REDUCE_SETTINGS SETTINGS = {10, 10, 5, 50, false};
const std::vector<std::vector<PIXEL_YC>> FRAMES = {
    {{100, 0, 0}, {100, 0, 0}, {100, 0, 10}, {105, 0, 20}},
    {{100, 0, 0}, {103, 0, 0}, {100, 0, 10}, {140, 0, 27}},
};

std::vector<REDUCE_STATS> filter_frames(bool time_axis) {
    REDUCE_CONTEXT_OWNER context;
    REDUCE_SETTINGS settings = SETTINGS;
    settings.time_axis = time_axis;
    std::vector<REDUCE_STATS> seen;
    for (size_t f = 0; f < FRAMES.size(); ++f) {
        std::vector<PIXEL_YC> pixels = FRAMES[f];
        REDUCE_STATS stats;
        EXPECT_TRUE(reduce_frame(context.get(), pixels.data(), nullptr, int32_t(pixels.size()),
                                 settings, int32_t(f), &stats));
        seen.push_back(stats);
    }
    return seen;
}

// The lines carry the filter's counts and, beside them, the written frames'
// counts, which the hook takes from the planes (as the next tests check);
// here they are given, unlike any of the filter's own.
const WRITTEN_VALUES WRITTEN[2] = {{1, 4, 3}, {3, 1, 2}};

TEST(Stats, FrameLinesAndSummaryCarryTheFiltersCounts) {
    const std::vector<REDUCE_STATS> seen = filter_frames(true);
    STREAM_STATS totals = EMPTY_STREAM_STATS;
    for (size_t f = 0; f < seen.size(); ++f)
        add_frame_stats(&totals, seen[f], WRITTEN[f], 4);

    EXPECT_EQ(frame_stats_line(0, seen[0], WRITTEN[0], 4, true),
              "frame 0: Y 2 -> 1 (written 1), Cb 1 -> 1 (written 4), Cr 3 -> 3 (written 3), "
              "held 0.0%");
    EXPECT_EQ(frame_stats_line(1, seen[1], WRITTEN[1], 4, true),
              "frame 1: Y 3 -> 2 (written 3), Cb 1 -> 1 (written 1), Cr 3 -> 3 (written 2), "
              "held 75.0%");
    EXPECT_EQ(stream_stats_line(totals, true),
              "2 frames, distinct values per frame on average: Y 2.5 -> 1.5 (written 2.0), "
              "Cb 1.0 -> 1.0 (written 2.5), Cr 3.0 -> 3.0 (written 2.5), held 37.5%");
}

TEST(Stats, WithoutTheTimeAxisNothingIsHeldOrShownAsHeld) {
    const std::vector<REDUCE_STATS> seen = filter_frames(false);
    STREAM_STATS totals = EMPTY_STREAM_STATS;
    for (size_t f = 0; f < seen.size(); ++f)
        add_frame_stats(&totals, seen[f], WRITTEN[f], 4);

    EXPECT_EQ(seen[1].pixels_held, 0);
    EXPECT_EQ(frame_stats_line(1, seen[1], WRITTEN[1], 4, false),
              "frame 1: Y 3 -> 2 (written 3), Cb 1 -> 1 (written 1), Cr 3 -> 3 (written 2)");
    EXPECT_EQ(stream_stats_line(totals, false),
              "2 frames, distinct values per frame on average: Y 2.5 -> 1.5 (written 2.0), "
              "Cb 1.0 -> 1.0 (written 2.5), Cr 3.0 -> 3.0 (written 2.5)");
}

// The written values are counted from the planes as stored: a sample of two
// bytes is one value, and a mono frame's chroma is its one neutral value.
TEST(Stats, WrittenValuesAreCountedFromThePlanes) {
    struct CASE {
        const char* header;
        std::vector<uint8_t> planes;
        WRITTEN_VALUES expected;
    };
    const CASE cases[] = {
        {"YUV4MPEG2 W4 H2 C420jpeg",
         {16, 16, 17, 200, 200, 16, 17, 18, /* Cb */ 128, 128, /* Cr */ 100, 101},
         {4, 1, 2}},
        // 0x0100, 0x0001 and 0x0101 are three values made of the same two bytes.
        {"YUV4MPEG2 W2 H2 C420p10",
         {0, 1, 1, 0, 1, 1, 0, 1, /* Cb */ 0, 2, /* Cr */ 0, 2},
         {3, 1, 1}},
        {"YUV4MPEG2 W3 H1 Cmono", {16, 235, 16}, {2, 1, 1}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.header);
        Y4M_STREAM stream;
        std::string error;
        ASSERT_TRUE(parse_y4m_header(c.header, &stream, &error)) << error;
        ASSERT_EQ(stream.frame_bytes, c.planes.size());
        const WRITTEN_VALUES got = written_values(c.planes.data(), stream);
        EXPECT_EQ(got.y, c.expected.y);
        EXPECT_EQ(got.cb, c.expected.cb);
        EXPECT_EQ(got.cr, c.expected.cr);
    }
}

// Frames of up to 2^31 - 1 pixels, the largest a stream may have: the held
// counts and the stream's sums go past 32 bits, and the shares stay right.
TEST(Stats, HeldSharesOfFramesOfBillionsOfPixels) {
    const int64_t pixels = 2'000'000'000;
    REDUCE_STATS frame = {{200, 20}, {100, 10}, {100, 10}, 1'500'000'000, false};
    const WRITTEN_VALUES written = {150, 12, 11};
    STREAM_STATS totals = EMPTY_STREAM_STATS;
    for (int f = 0; f < 3; ++f)
        add_frame_stats(&totals, frame, written, pixels);
    EXPECT_EQ(totals.pixels, 3 * pixels);
    EXPECT_EQ(totals.pixels_held, 4'500'000'000);
    EXPECT_EQ(frame_stats_line(2, frame, written, pixels, true),
              "frame 2: Y 200 -> 20 (written 150), Cb 100 -> 10 (written 12), Cr 100 -> 10 "
              "(written 11), held 75.0%");
    EXPECT_EQ(stream_stats_line(totals, true),
              "3 frames, distinct values per frame on average: Y 200.0 -> 20.0 (written 150.0), "
              "Cb 100.0 -> 10.0 (written 12.0), Cr 100.0 -> 10.0 (written 11.0), held 75.0%");
    frame.pixels_held = pixels;
    EXPECT_EQ(frame_stats_line(0, frame, written, pixels, true),
              "frame 0: Y 200 -> 20 (written 150), Cb 100 -> 10 (written 12), Cr 100 -> 10 "
              "(written 11), held 100.0%");
}

TEST(Stats, AnEmptyStreamSummarisesToZeroes) {
    EXPECT_EQ(stream_stats_line(EMPTY_STREAM_STATS, true),
              "0 frames, distinct values per frame on average: Y 0.0 -> 0.0 (written 0.0), "
              "Cb 0.0 -> 0.0 (written 0.0), Cr 0.0 -> 0.0 (written 0.0), held 0.0%");
}

}  // namespace
