// What the watcher tells on standard error besides --stats: the note, once
// a session, that the time axis's history could not be had.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/watch/watch.h"
#include "tests/support/captured_output.h"

namespace {

using namespace varnel::cli;

Y4M_STREAM stream_of(const std::string& header) {
    Y4M_STREAM stream;
    std::string error;
    EXPECT_TRUE(parse_y4m_header(header, &stream, &error)) << error;
    return stream;
}

// The frames through the watcher of a quiet run, each as `lost` says.
std::string watched(const Y4M_STREAM& stream, const std::vector<bool>& lost) {
    return standard_error_of([&] {
        WATCH_STATE state = start_watching({true, false, false, true, -1, {}}, stdin, stream);
        const FRAME_HOOK watcher = frame_watcher(&state);
        for (size_t k = 0; k < lost.size(); ++k) {
            varnel::REDUCE_STATS stats = {};
            stats.time_axis_lost = lost[k];
            std::string error;
            EXPECT_TRUE(watcher({int64_t(k), &stream, nullptr, nullptr, stats, 0}, &error))
                << error;
        }
        std::string error;
        EXPECT_TRUE(finish_watching(&state, int64_t(lost.size()), false, &error)) << error;
    });
}

TEST(WatchNotes, ALostTimeAxisIsToldOnceASession) {
    const Y4M_STREAM stream = stream_of("YUV4MPEG2 W640 H360 C420jpeg\n");
    const std::string note =
        "varnel: not enough memory for the time axis at 640x360; filtering without it\n";
    EXPECT_EQ(watched(stream, {false, false}), "");
    EXPECT_EQ(watched(stream, {true, true, true}), note);
    EXPECT_EQ(watched(stream, {false, true, false, true}), note);
}

}  // namespace
