/*
 * Checks a progress line for a stream of frames: where it may be drawn, which total it counts
 * towards and how its text reads. The first test sends one fixed run of calls to a pipe, a file
 * and a pseudo-terminal, then reads back what arrived. The other two tests call the frame count
 * and the text helpers directly, without a terminal.
 */
#include "cli/watch/progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/cli/pseudo_terminal.h"

namespace {

using namespace varnel::cli;

// Goes on after a clear, so the sequence covers a line that is wiped midway and then ended at 4 of
// 10.
void run_a_short_stream(int fd, bool quiet) {
    PROGRESS progress = start_progress(fd, quiet, 10);
    for (int done = 1; done <= 3; ++done)
        update_progress(&progress, done);
    clear_progress(&progress);
    update_progress(&progress, 4);
    finish_progress(&progress, 4);
}

TEST(Progress, DrawnOnATerminalOnly) {
    const PSEUDO_TERMINAL pty;
    ASSERT_GE(pty.terminal, 0);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    char log_path[] = "progress_log_XXXXXX";
    const int log = mkstemp(log_path);
    ASSERT_GE(log, 0);

    EXPECT_TRUE(progress_wanted(pty.terminal, false));
    EXPECT_FALSE(progress_wanted(pty.terminal, true));
    EXPECT_FALSE(progress_wanted(pipe_ends[1], false));
    EXPECT_FALSE(progress_wanted(log, false));

    run_a_short_stream(pipe_ends[1], false);
    run_a_short_stream(log, false);
    run_a_short_stream(pty.terminal, true);
    // The silent runs are checked before the drawn one, which shares the terminal with the quiet
    // run. For the log, the offset of its end is its size.
    EXPECT_EQ(pending_text(pipe_ends[0]), "");
    EXPECT_EQ(lseek(log, 0, SEEK_END), 0);
    EXPECT_EQ(pending_text(pty.controller), "");

    run_a_short_stream(pty.terminal, false);
    const std::string shown = pending_text(pty.controller);
    EXPECT_NE(shown.find("frame 1/10 (10%)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("frame 4/10 (40%)"), std::string::npos) << shown;
    EXPECT_EQ(shown.back(), '\n');  // the terminal turns "\n" into "\r\n"

    unlink(log_path);
    for (int fd : {log, pipe_ends[0], pipe_ends[1]})
        close(fd);
}

TEST(Progress, FramesInARegularFileFollowFromItsSize) {
    char path[] = "progress_stream_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // A 10-byte stream header and three frames of 12 bytes, each after "FRAME\n".
    const std::string stream = "YUV4MPEG2\n" + std::string(3 * (6 + 12), 'x');
    ASSERT_EQ(write(fd, stream.data(), stream.size()), ssize_t(stream.size()));
    // The stream has 64 bytes: without the header 54 remain, and 54 / (6 + 12) = 3.
    EXPECT_EQ(frames_in_file(fd, 10, 12), 3);
    unlink(path);
    close(fd);

    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    // A pipe has no size to count from; 0 means an unknown total.
    EXPECT_EQ(frames_in_file(pipe_ends[0], 10, 12), 0);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
}

TEST(Progress, LineText) {
    struct CASE {
        int64_t done;
        double seconds;
        int64_t frames;
        const char* text;
    };
    // Time left is the remaining frames over the speed so far: (90050 - 50) / 25 = 3600 seconds,
    // shown as 1:00:00. With no frame done there is no speed, so no time is given.
    const CASE cases[] = {
        {30, 1.0, 120, "frame 30/120 (25%), 30.0 fps, 0:03 left"},
        {50, 2.0, 90050, "frame 50/90050 (0%), 25.0 fps, 1:00:00 left"},
        {30, 1.0, 0, "frame 30, 30.0 fps"},      // a pipe: no share, no time left
        {130, 2.0, 120, "frame 130, 65.0 fps"},  // more frames than the size told
        {0, 0.0, 120, "frame 0/120 (0%), 0.0 fps"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(progress_text(c.done, c.seconds, c.frames), c.text);
}

}  // namespace
