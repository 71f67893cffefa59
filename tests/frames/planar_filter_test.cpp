// The planar filter's two paths against each other and against the general
// path written out: each frame taken to YC48 pixels, through reduce_frame()
// and back. 8-bit frames filtered in their own code values give the same bytes
// and the same statistics, frame after frame, in every 8-bit colour space.
#include "frames/planar_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cli/input/y4m.h"
#include "reduce/frame_steps.h"
#include "tests/cli/y4m_samples.h"
#include "tests/support/failing_allocator.h"
#include "threads/worker_pool.h"

namespace {

using namespace varnel;
using namespace varnel::cli;

Y4M_STREAM stream_of(const SAMPLE_FORMAT& f, int width, int height) {
    Y4M_STREAM s;
    std::string error;
    const std::string header = "YUV4MPEG2 W" + std::to_string(width) + " H" +
                               std::to_string(height) + " F25:1 C" + f.colour_space + "\n";
    EXPECT_TRUE(parse_y4m_header(header, &s, &error)) << error;
    return s;
}

// Samples of `depth` bits (two bytes, little-endian, above 8) around a few
// levels, so that merging and holding both act; each frame after the first
// moves most samples a little and a few far.
void next_planes(std::mt19937& rng, bool first, int depth, std::vector<uint8_t>* planes) {
    const size_t bytes = depth > 8 ? 2 : 1;
    const int top = (1 << depth) - 1, step = 1 << (depth - 8);
    for (size_t i = 0; i < planes->size(); i += bytes) {
        uint8_t* at = planes->data() + i;
        int sample = bytes == 2 ? at[0] | at[1] << 8 : at[0];
        if (first) {
            sample = (16 + 50 * int(rng() % 5) + int(rng() % 10)) * step;
        } else if (rng() % 12 == 0) {
            sample = int(rng() % uint32_t(top + 1));
        } else {
            sample = std::clamp(sample + (int(rng() % 5) - 2) * step, 0, top);
        }
        at[0] = uint8_t(sample);
        if (bytes == 2) at[1] = uint8_t(sample >> 8);
    }
}

// The general path over one frame, written out.
void filter_general(REDUCE_CONTEXT* context, const YC48_TABLES& tables, const PLANAR_FRAME& shape,
                    const std::vector<uint8_t>& in, std::vector<uint8_t>* out,
                    const REDUCE_SETTINGS& settings, int32_t frame, REDUCE_STATS* stats) {
    const int32_t n = shape.width * shape.height;
    std::vector<PIXEL_YC> pixels(static_cast<size_t>(n));
    frame_to_yc48(in.data(), shape, tables, pixels.data());
    ASSERT_TRUE(reduce_frame(context, pixels.data(), nullptr, n, settings, frame, stats));
    frame_from_yc48(pixels.data(), shape, tables, out->data());
}

// One frame of `in` through the planar filter, as the stream loop runs it.
void filter_planar(PLANAR_FILTER* filter, PLANAR_FRAME_IN* frame_in, const std::vector<uint8_t>& in,
                   std::vector<uint8_t>* out, const REDUCE_SETTINGS& settings, int32_t frame,
                   REDUCE_STATS* stats) {
    std::copy(in.begin(), in.end(), frame_in->planes.get());
    take_frame_in(*filter, frame_in);
    ASSERT_TRUE(filter_planar_frame(filter, frame_in, out->data(), settings, frame, stats));
    EXPECT_TRUE(std::equal(in.begin(), in.end(), frame_in->planes.get()));
}

std::string stats_text(const REDUCE_STATS& s) {
    std::string text;
    for (const CHANNEL_COUNTS& c : {s.y, s.cb, s.cr})
        text += std::to_string(c.values_before) + "->" + std::to_string(c.values_after) + " ";
    return text + "held " + std::to_string(s.pixels_held);
}

// Where two frames' bytes first differ, or empty.
std::string first_difference(const std::vector<uint8_t>& expected,
                             const std::vector<uint8_t>& got) {
    for (size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != got[i])
            return "byte " + std::to_string(i) + ": expected " + std::to_string(expected[i]) +
                   ", got " + std::to_string(got[i]);
    return "";
}

TEST(PlanarFilter, BothPathsGiveTheGeneralPathsBytesAndStatsInEvery8BitFormat) {
    // Odd sizes leave partial blocks at the right and bottom; the wide ones
    // take the vector loops; the code path holds the largest a few rows at a
    // time, its last rows a partial block.
    const int sizes[][2] = {{1, 1}, {7, 5}, {5, 9}, {66, 3}, {130, 17}, {301, 121}};
    const REDUCE_SETTINGS settings_cases[] = {DEFAULT_SETTINGS,
                                              {200, 200, 200, 100, true},
                                              {30, 30, 30, 30, true},
                                              {0, 0, 0, 100, true},
                                              {120, 120, 120, 100, false}};
    const int32_t numbers[] = {0, 1, 2, 3, 7, 8};
    const PLANAR_PATH paths[] = {PLANAR_PATH::CODE_VALUES, PLANAR_PATH::GENERAL};
    auto tables = std::make_unique<YC48_TABLES>();
    build_yc48_tables(8, tables.get());
    int64_t held = 0, merged = 0, formats = 0;
    for (const SAMPLE_FORMAT& f : sample_formats()) {
        if (f.depth != 8) continue;
        ++formats;
        for (const auto& [w, h] : sizes) {
            const Y4M_STREAM stream = stream_of(f, w, h);
            const PLANAR_FRAME shape = planar_frame(stream);
            ASSERT_EQ(planar_path_for(shape), PLANAR_PATH::CODE_VALUES);
            for (const REDUCE_SETTINGS& settings : settings_cases) {
                std::mt19937 rng(uint32_t(w * 31 + h));
                REDUCE_CONTEXT_OWNER general_context;
                PLANAR_FILTER filters[std::size(paths)];
                PLANAR_FRAME_IN frames_in[std::size(paths)];
                for (size_t p = 0; p < std::size(paths); ++p) {
                    ASSERT_TRUE(prepare_planar_filter(shape, paths[p], &filters[p]));
                    ASSERT_TRUE(prepare_frame_in(filters[p], &frames_in[p]));
                }
                std::vector<uint8_t> in(stream.frame_bytes), expected(in.size()), got(in.size());
                for (int32_t number : numbers) {
                    next_planes(rng, number == 0, 8, &in);
                    REDUCE_STATS expected_stats;
                    filter_general(general_context.get(), *tables, shape, in, &expected, settings,
                                   number, &expected_stats);
                    for (size_t p = 0; p < std::size(paths); ++p) {
                        SCOPED_TRACE(testing::Message()
                                     << f.colour_space << " " << w << "x" << h << ", settings "
                                     << settings.threshold_y << " " << settings.ratio
                                     << (settings.time_axis ? "" : " no time axis") << ", frame "
                                     << number << ", path " << p);
                        REDUCE_STATS got_stats;
                        filter_planar(&filters[p], &frames_in[p], in, &got, settings, number,
                                      &got_stats);
                        ASSERT_EQ(first_difference(expected, got), "");
                        ASSERT_EQ(stats_text(got_stats), stats_text(expected_stats));
                        if (paths[p] != PLANAR_PATH::CODE_VALUES) continue;
                        held += got_stats.pixels_held;
                        merged += got_stats.cb.values_before - got_stats.cb.values_after;
                    }
                }
            }
        }
    }
    EXPECT_EQ(formats, 8);
    EXPECT_GT(held, 0);
    EXPECT_GT(merged, 0);
}

// Where the time axis's history cannot be had, either path filters the frame
// without the hold, as with the time axis off, and its stats say so; once the
// memory is there, the time axis stores and holds again.
TEST(PlanarFilter, WithoutTheHistoryEitherPathFiltersWithoutTheHold) {
    const Y4M_STREAM stream = stream_of(sample_formats()[2], 33, 17);
    const PLANAR_FRAME shape = planar_frame(stream);
    REDUCE_SETTINGS settings = {60, 60, 60, 50, false};
    std::mt19937 rng(4);
    std::vector<uint8_t> in(stream.frame_bytes), without_time_axis(in.size()), got(in.size());
    next_planes(rng, true, 8, &in);
    for (PLANAR_PATH path : {PLANAR_PATH::CODE_VALUES, PLANAR_PATH::GENERAL}) {
        SCOPED_TRACE(path == PLANAR_PATH::CODE_VALUES ? "code values" : "general");
        REDUCE_STATS stats;
        {
            PLANAR_FILTER plain;
            PLANAR_FRAME_IN frame_in;
            ASSERT_TRUE(prepare_planar_filter(shape, path, &plain));
            ASSERT_TRUE(prepare_frame_in(plain, &frame_in));
            filter_planar(&plain, &frame_in, in, &without_time_axis, settings, 0, &stats);
        }
        ASSERT_NE(without_time_axis, in);  // the settings merge
        settings.time_axis = true;
        FAILING_ALLOCATOR failing;
        const REDUCE_ALLOCATOR allocator = failing.allocator();
        PLANAR_FILTER filter;
        *filter.context.get() = make_reduce_context(&allocator);
        PLANAR_FRAME_IN frame_in;
        ASSERT_TRUE(prepare_planar_filter(shape, path, &filter));
        ASSERT_TRUE(prepare_frame_in(filter, &frame_in));
        failing.failing = failing.allocations + 1;  // all the history would take
        for (int32_t frame : {0, 1}) {
            filter_planar(&filter, &frame_in, in, &got, settings, frame, &stats);
            EXPECT_EQ(first_difference(without_time_axis, got), "") << "frame " << frame;
            EXPECT_TRUE(stats.time_axis_lost);
            EXPECT_EQ(stats.pixels_held, 0);
        }
        failing.failing = 0;
        for (int32_t frame : {2, 3}) {
            filter_planar(&filter, &frame_in, in, &got, settings, frame, &stats);
            EXPECT_FALSE(stats.time_axis_lost);
            EXPECT_EQ(stats.pixels_held > 0, frame == 3) << "frame " << frame;
        }
        settings.time_axis = false;
    }
}

// Frames split into bands of rows, up to more bands than the frame has rows,
// give the bytes and the statistics of one band, frame after frame, on
// either path, in every layout at 8 and 10 bits (9 and 12 take the 10-bit
// code with other tables): no band counts, remaps, holds or converts a
// chroma sample that another band owns, nor leaves one undone.
TEST(PlanarFilter, BandsGiveOneBandsBytesAndStats) {
    // One and two rows; odd sizes with partial chroma blocks at the right and
    // bottom; the wide ones take the vector loops.
    const int sizes[][2] = {{1, 1}, {9, 1}, {8, 2}, {7, 3}, {66, 5}, {130, 17}, {35, 64}};
    const int band_counts[] = {1, 2, 3, 7, 64};
    const REDUCE_SETTINGS settings_cases[] = {
        {30, 30, 30, 30, true}, {200, 200, 200, 100, true}, {120, 120, 120, 100, false}};
    const int32_t numbers[] = {0, 1, 2, 3};
    WORKER_POOL pool(3);
    int64_t held = 0, merged = 0;
    for (const SAMPLE_FORMAT& f : sample_formats()) {
        if (f.depth != 8 && f.depth != 10) continue;
        for (const auto& [w, h] : sizes) {
            const Y4M_STREAM stream = stream_of(f, w, h);
            const PLANAR_FRAME shape = planar_frame(stream);
            std::vector<PLANAR_PATH> paths = {planar_path_for(shape)};
            if (paths[0] == PLANAR_PATH::CODE_VALUES) paths.push_back(PLANAR_PATH::GENERAL);
            for (const PLANAR_PATH path : paths) {
                for (const REDUCE_SETTINGS& settings : settings_cases) {
                    std::mt19937 rng(uint32_t(w * 31 + h));
                    PLANAR_FILTER one_band, banded[std::size(band_counts)];
                    PLANAR_FRAME_IN one_band_in, banded_in[std::size(band_counts)];
                    ASSERT_TRUE(prepare_planar_filter(shape, path, &one_band));
                    ASSERT_TRUE(prepare_frame_in(one_band, &one_band_in));
                    for (size_t b = 0; b < std::size(band_counts); ++b) {
                        set_reduce_executor(banded[b].context.get(), pool.executor());
                        set_reduce_bands(banded[b].context.get(), band_counts[b]);
                        ASSERT_TRUE(prepare_planar_filter(shape, path, &banded[b]));
                        ASSERT_TRUE(prepare_frame_in(banded[b], &banded_in[b]));
                    }
                    std::vector<uint8_t> in(stream.frame_bytes), expected(in.size()),
                        got(in.size());
                    for (int32_t number : numbers) {
                        next_planes(rng, number == 0, f.depth, &in);
                        REDUCE_STATS expected_stats;
                        filter_planar(&one_band, &one_band_in, in, &expected, settings, number,
                                      &expected_stats);
                        for (size_t b = 0; b < std::size(band_counts); ++b) {
                            SCOPED_TRACE(testing::Message()
                                         << f.colour_space << " " << w << "x" << h << ", path "
                                         << int(path) << ", settings " << settings.threshold_y
                                         << (settings.time_axis ? "" : " no time axis")
                                         << ", frame " << number << ", " << band_counts[b]
                                         << " bands");
                            // Every byte unlike the one expected: a band
                            // that leaves one unwritten shows.
                            std::transform(expected.begin(), expected.end(), got.begin(),
                                           [](uint8_t byte) { return uint8_t(~byte); });
                            REDUCE_STATS got_stats;
                            filter_planar(&banded[b], &banded_in[b], in, &got, settings, number,
                                          &got_stats);
                            ASSERT_EQ(first_difference(expected, got), "");
                            ASSERT_EQ(stats_text(got_stats), stats_text(expected_stats));
                        }
                        held += expected_stats.pixels_held;
                        merged += expected_stats.cb.values_before - expected_stats.cb.values_after;
                    }
                }
            }
        }
    }
    EXPECT_GT(held, 0);
    EXPECT_GT(merged, 0);
}

// A code frame's bands hold their chroma a few rows at a time in room of
// their own, which at 4096x131 comes to fewer rows than the frame has: in
// bands on threads, each band's part of it stays its own, and the frame
// comes out as the general path gives it, held and merged.
TEST(PlanarFilter, CodeFramesLargerThanTheirBandsRoomGiveTheGeneralPathsBytes) {
    const SAMPLE_FORMAT& f = sample_formats()[2];  // 4:2:0, with a partial block at the bottom
    const Y4M_STREAM stream = stream_of(f, 4096, 131);
    const PLANAR_FRAME shape = planar_frame(stream);
    ASSERT_EQ(planar_path_for(shape), PLANAR_PATH::CODE_VALUES);
    const REDUCE_SETTINGS settings = {60, 60, 60, 50, true};
    WORKER_POOL pool(3);
    for (int bands : {1, 3, 7, 64}) {
        SCOPED_TRACE(testing::Message() << bands << " bands");
        PLANAR_FILTER general, codes;
        PLANAR_FRAME_IN general_in, codes_in;
        set_reduce_executor(codes.context.get(), pool.executor());
        set_reduce_bands(codes.context.get(), bands);
        ASSERT_TRUE(prepare_planar_filter(shape, PLANAR_PATH::GENERAL, &general));
        ASSERT_TRUE(prepare_planar_filter(shape, PLANAR_PATH::CODE_VALUES, &codes));
        ASSERT_TRUE(prepare_frame_in(general, &general_in));
        ASSERT_TRUE(prepare_frame_in(codes, &codes_in));
        std::mt19937 rng(static_cast<uint32_t>(bands));
        std::vector<uint8_t> in(stream.frame_bytes), expected(in.size()), got(in.size());
        int64_t held = 0;
        for (int32_t number : {0, 1, 2}) {
            next_planes(rng, number == 0, f.depth, &in);
            REDUCE_STATS expected_stats, got_stats;
            filter_planar(&general, &general_in, in, &expected, settings, number, &expected_stats);
            filter_planar(&codes, &codes_in, in, &got, settings, number, &got_stats);
            ASSERT_EQ(first_difference(expected, got), "") << "frame " << number;
            ASSERT_EQ(stats_text(got_stats), stats_text(expected_stats)) << "frame " << number;
            held += got_stats.pixels_held;
        }
        EXPECT_GT(held, 0);
    }
}

}  // namespace
