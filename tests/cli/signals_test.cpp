// Ctrl-C, kill and a closed terminal while varnel waits for its input: it
// stops after a whole frame, ends its progress line and dies of the signal,
// so that whoever ran it sees why it stopped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "tests/cli/pseudo_terminal.h"
#include "tests/cli/run_varnel.h"
#include "tests/cli/y4m_samples.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

const SAMPLE_FORMAT& FORMAT = sample_formats()[2];

// Opens the FIFO's writing end once varnel has opened its reading end.
int open_for_writing(const fs::path& fifo, steady_clock::time_point deadline) {
    int fd;
    while ((fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return fd;
}

uintmax_t size_or_zero(const fs::path& path) {
    std::error_code no_file;
    const uintmax_t size = fs::file_size(path, no_file);
    return no_file ? 0 : size;
}

TEST(VarnelSignals, StopAfterAWholeFrameEndTheProgressLineAndDieOfTheSignal) {
    struct CASE {
        int signal;
        int frames_sent;  // then the input stalls
        const char* threads;
    };
    const CASE cases[] = {{SIGINT, 3, ""},
                          {SIGTERM, 3, ""},
                          {SIGHUP, 3, ""},
                          {SIGINT, 0, ""},
                          {SIGINT, 3, "--threads 4 "},
                          {SIGTERM, 3, "--threads 2 "},
                          {SIGHUP, 0, "--threads 4 "}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << strsignal(c.signal) << " after " << c.frames_sent << " " << c.threads);
        SCRATCH_DIRECTORY scratch;
        const std::string input = sample_stream(FORMAT, 64, 48, c.frames_sent, 5);
        const std::string filtered = run_varnel(scratch, "- -", input).output;
        ASSERT_EQ(mkfifo((scratch.path / "in.fifo").c_str(), 0600), 0);
        const PSEUDO_TERMINAL pty;
        ASSERT_GE(pty.terminal, 0);

        const pid_t varnel = start_varnel(
            scratch, std::string(c.threads) + "in.fifo out.y4m 2>'" + pty.terminal_path + "'");
        const auto deadline = steady_clock::now() + std::chrono::seconds(10);
        const int fifo = open_for_writing(scratch.path / "in.fifo", deadline);
        ASSERT_GE(fifo, 0);
        ASSERT_EQ(write(fifo, input.data(), input.size()), ssize_t(input.size()));
        // What varnel writes reaches the file frame by frame.
        while (size_or_zero(scratch.path / "out.y4m") < filtered.size() &&
               steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        kill(varnel, c.signal);
        EXPECT_EQ(signal_it_died_of(varnel), c.signal);
        close(fifo);

        if (c.frames_sent == 0) {
            EXPECT_FALSE(fs::exists(scratch.path / "out.y4m"));  // only a header: removed
        } else {
            const std::string written = read_file(scratch.path / "out.y4m");
            EXPECT_TRUE(written == filtered) << written.size() << " bytes of " << filtered.size();
        }
        const std::string shown = pending_text(pty.controller);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), '\n');
        EXPECT_NE(shown.find("frame " + std::to_string(c.frames_sent)), std::string::npos) << shown;
    }
}

}  // namespace
