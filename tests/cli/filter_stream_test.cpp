#include "cli/session/filter_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/cli/y4m_samples.h"

namespace {

using namespace varnel::cli;
using varnel::REDUCE_SETTINGS;

struct FILTERED {
    SESSION_RESULT result;
    std::string output;
};

FILTERED filter_bytes(const std::string& input, const REDUCE_SETTINGS& settings,
                      const FRAME_HOOK& hook = {}, int threads = 1, uint64_t memory = UINT64_MAX) {
    FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "rb");
    FILE* written = std::tmpfile();
    OUTPUT_FILE out = output_on(fileno(written), "the test's file");
    Y4M_STREAM stream;
    STREAM_FILTER filter;
    std::string error;
    FILTERED filtered = {{SESSION_END::FAILED, 0, ""}, ""};
    if (!read_y4m_header(in, &stream, &error) ||
        !prepare_stream_filter(stream, threads, settings.time_axis, memory, &filter, &error)) {
        filtered.result.error = error;
    } else {
        filtered.result = filter_stream(&filter, in, &out, stream, settings, hook);
    }
    filtered.output.resize(size_t(out.written));
    std::rewind(written);
    filtered.output.resize(std::fread(filtered.output.data(), 1, filtered.output.size(), written));
    std::fclose(written);
    std::fclose(in);
    return filtered;
}

// With every threshold at 0 nothing merges and nothing is held, so the whole
// trip through the filter, in code values at 8 bits and on the host's scale
// deeper, must give back every byte: header, frame parameters, partial
// chroma blocks and all.
TEST(FilterStream, ZeroThresholdsGiveBackTheInputInEveryFormat) {
    const int sizes[][2] = {{1, 1}, {7, 5}, {32, 3}};
    for (const SAMPLE_FORMAT& f : sample_formats()) {
        for (const auto& [w, h] : sizes) {
            for (bool time_axis : {true, false}) {
                SCOPED_TRACE(testing::Message() << f.colour_space << " " << w << "x" << h
                                                << (time_axis ? "" : " no time axis"));
                const std::string input = sample_stream(f, w, h, 3, uint32_t(w * h));
                const FILTERED run = filter_bytes(input, {0, 0, 0, 100, time_axis});
                ASSERT_EQ(run.result.end, SESSION_END::FINISHED) << run.result.error;
                EXPECT_EQ(run.result.frames, 3);
                EXPECT_TRUE(run.output == input);
            }
        }
    }
}

// Where frame k's planes start in a stream of sample_stream's making.
size_t planes_offset(const std::string& stream, int64_t k, size_t frame_bytes) {
    const size_t even_line = std::string("FRAME\n").size();
    const size_t odd_line = std::string("FRAME Ip XFRAME=odd\n").size();
    const size_t at = stream.find('\n') + 1 + size_t(k) * frame_bytes +
                      size_t(k + 1) / 2 * even_line + size_t(k) / 2 * odd_line;
    return at + (k % 2 ? odd_line : even_line);
}

void expect_hook_sees_every_frame_and_can_stop_the_session(int threads) {
    const SAMPLE_FORMAT& f = sample_formats()[2];
    const std::string input = sample_stream(f, 6, 4, 4, 3);
    const size_t frame_bytes = sample_frame_bytes(f, 6, 4);
    const REDUCE_SETTINGS options = {80, 80, 80, 100, true};
    const FILTERED whole = filter_bytes(input, options, {}, threads);
    ASSERT_EQ(whole.result.end, SESSION_END::FINISHED);
    ASSERT_NE(whole.output, input);

    std::vector<int64_t> seen;
    const FRAME_HOOK stop_at_2 = [&](const FRAME_DONE& done, std::string* error) {
        seen.push_back(done.frame);
        const size_t at = planes_offset(input, done.frame, frame_bytes);
        EXPECT_EQ(std::string(done.planes_in, done.planes_in + frame_bytes),
                  input.substr(at, frame_bytes));
        EXPECT_EQ(std::string(done.planes_out, done.planes_out + frame_bytes),
                  whole.output.substr(at, frame_bytes));
        if (done.frame < 2) return true;
        *error = "enough";
        return false;
    };
    const FILTERED stopped = filter_bytes(input, options, stop_at_2, threads);
    EXPECT_EQ(stopped.result.end, SESSION_END::FAILED);
    EXPECT_EQ(stopped.result.error, "enough");
    EXPECT_EQ(stopped.result.frames, 3);
    EXPECT_EQ(seen, (std::vector<int64_t>{0, 1, 2}));
    const size_t frame_3 =
        planes_offset(input, 3, frame_bytes) - std::string("FRAME Ip XFRAME=odd\n").size();
    EXPECT_EQ(stopped.output, whole.output.substr(0, frame_3));
}

// The hook sees each frame as read and as written, in order; a hook that
// fails ends the session after the frames written, its own frame included,
// whether frames are read, filtered and written in one thread or apart.
TEST(FilterStream, HookSeesEveryFrameAndCanStopTheSession) {
    for (int threads : {1, 2, 3, 5}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        expect_hook_sees_every_frame_and_can_stop_the_session(threads);
    }
}

// The memory a session needs is weighed against the memory there is before any
// of it is had: a 1000x1000 4:2:0 stream on one thread needs about 7 MB for
// its frames and the filter, and 6 MB more for the time axis's history. With
// too little for the frames the session cannot start; with too little for the
// history it filters every frame without the time axis, and says so. On 5
// threads the scratch of its bands' merge walks takes 1.5 MB more, and a
// second and third frame in and a second out 5 MB more.
TEST(FilterStream, TheMemoryThereIsDecidesBeforeAnyIsHad) {
    const std::string input = sample_stream(sample_formats()[2], 1000, 1000, 3, 8);
    const REDUCE_SETTINGS with_time_axis = {80, 80, 80, 100, true};
    REDUCE_SETTINGS without_time_axis = with_time_axis;
    without_time_axis.time_axis = false;
    const std::string held = filter_bytes(input, with_time_axis).output;
    const std::string not_held = filter_bytes(input, without_time_axis).output;
    ASSERT_NE(held, not_held);
    constexpr uint64_t MB = 1'000'000;
    const struct {
        uint64_t memory;
        int threads;
        const char* error;  // null: the session goes ahead
        const std::string& output;
        bool time_axis_lost;
    } cases[] = {
        {4 * MB, 1, "a 1000x1000 frame is too large to allocate", "", false},
        {11 * MB, 1, nullptr, not_held, true},
        {20 * MB, 1, nullptr, held, false},
        {12 * MB, 5, "a 1000x1000 frame is too large to allocate", "", false},
        {18 * MB, 5, nullptr, not_held, true},
        {24 * MB, 5, nullptr, held, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.memory << " bytes, " << c.threads << " threads");
        int64_t frames_lost = 0;
        const FRAME_HOOK count_lost = [&](const FRAME_DONE& done, std::string*) {
            frames_lost += done.stats.time_axis_lost;
            return true;
        };
        const FILTERED run = filter_bytes(input, with_time_axis, count_lost, c.threads, c.memory);
        if (c.error) {
            EXPECT_EQ(run.result.end, SESSION_END::FAILED);
            EXPECT_EQ(run.result.error, c.error);
            continue;
        }
        EXPECT_EQ(run.result.end, SESSION_END::FINISHED) << run.result.error;
        EXPECT_TRUE(run.output == c.output);
        EXPECT_EQ(frames_lost, c.time_axis_lost ? 3 : 0);
    }
}

}  // namespace
