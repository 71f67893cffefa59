// Ctrl-C, kill and a closed terminal while varnel waits for its input: it
// stops after a whole frame, ends its progress line and dies of the signal,
// so that whoever ran it sees why it stopped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "cli/signals/stop_signals.h"
#include "tests/cli/pseudo_terminal.h"
#include "tests/cli/run_varnel.h"
#include "tests/cli/y4m_samples.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;
using namespace varnel::cli;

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

// Bytes written into the pipe that its reader has not taken yet.
int unread_bytes(int pipe_end) {
    int unread = 0;
    return ioctl(pipe_end, FIONREAD, &unread) == 0 ? unread : -1;
}

// The signal the child died of while `input` was still open, or 0. Past the
// deadline the input is closed, so that a child still waiting on it ends.
int signal_it_died_of_while_open(pid_t child, int input, steady_clock::time_point deadline) {
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    close(input);
    if (ended == 0) {
        signal_it_died_of(child);
        return 0;
    }
    return ended == child && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// Before its first whole frame, a stopped run leaves the output as it found
// it: a file it made is removed, one that was there keeps what it held.
TEST(VarnelSignals, StopAfterAWholeFrameEndTheProgressLineAndDieOfTheSignal) {
    struct CASE {
        int signal;
        int frames_sent;  // then the input stalls
        const char* threads;
        bool output_there;  // out.y4m exists before the session
    };
    const CASE cases[] = {{SIGINT, 3, "", false},
                          {SIGTERM, 3, "", false},
                          {SIGHUP, 3, "", false},
                          {SIGINT, 0, "", false},
                          {SIGINT, 3, "--threads 4 ", false},
                          {SIGTERM, 3, "--threads 2 ", false},
                          {SIGHUP, 0, "--threads 4 ", false},
                          {SIGTERM, 0, "", true},
                          {SIGTERM, 0, "--threads 3 ", true},
                          {SIGINT, 3, "--threads 3 ", true}};
    const std::string held_before = "what out.y4m held\n";
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << strsignal(c.signal) << " after " << c.frames_sent << " "
                                        << c.threads << (c.output_there ? " over a file" : ""));
        SCRATCH_DIRECTORY scratch;
        const std::string input = sample_stream(FORMAT, 64, 48, c.frames_sent, 5);
        const std::string filtered = run_varnel(scratch, "- -", input).output;
        ASSERT_EQ(mkfifo((scratch.path / "in.fifo").c_str(), 0600), 0);
        if (c.output_there) scratch.write("out.y4m", held_before);
        const PSEUDO_TERMINAL pty;
        ASSERT_GE(pty.terminal, 0);

        const pid_t varnel =
            start_varnel(scratch, std::string(c.threads) + (c.output_there ? "--force " : "") +
                                      "in.fifo out.y4m 2>'" + pty.terminal_path + "'");
        const auto deadline = steady_clock::now() + std::chrono::seconds(10);
        const int fifo = open_for_writing(scratch.path / "in.fifo", deadline);
        ASSERT_GE(fifo, 0);
        ASSERT_EQ(write(fifo, input.data(), input.size()), ssize_t(input.size()));
        // varnel has taken all it was sent, and what it writes reaches the
        // file frame by frame.
        while ((unread_bytes(fifo) != 0 ||
                (c.frames_sent > 0 && size_or_zero(scratch.path / "out.y4m") < filtered.size())) &&
               steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        kill(varnel, c.signal);
        EXPECT_EQ(signal_it_died_of_while_open(varnel, fifo, deadline), c.signal);

        if (c.frames_sent > 0) {
            const std::string written = read_file(scratch.path / "out.y4m");
            EXPECT_TRUE(written == filtered) << written.size() << " bytes of " << filtered.size();
        } else if (c.output_there) {
            EXPECT_EQ(read_file(scratch.path / "out.y4m"), held_before);
        } else {
            EXPECT_FALSE(fs::exists(scratch.path / "out.y4m"));
        }
        const std::string shown = pending_text(pty.controller);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), '\n');
        EXPECT_NE(shown.find("frame " + std::to_string(c.frames_sent)), std::string::npos) << shown;
    }
}

// The stop signals go to the thread whose read of the input may be waiting:
// every other thread varnel starts, the stages' and the bands', holds them
// blocked, as its mask in /proc says while a stalled input keeps them all
// alive.
TEST(VarnelSignals, OnlyTheReadingThreadTakesStopSignals) {
    // The bits of SIGINT, SIGTERM and SIGHUP in a mask as /proc shows it.
    const uint64_t stop_bits = (uint64_t(1) << (SIGINT - 1)) | (uint64_t(1) << (SIGTERM - 1)) |
                               (uint64_t(1) << (SIGHUP - 1));
    for (const char* threads : {"--threads 2", "--threads 3", "--threads 8"}) {
        SCOPED_TRACE(threads);
        SCRATCH_DIRECTORY scratch;
        const std::string input = sample_stream(FORMAT, 64, 48, 2, 5);
        const std::string filtered = run_varnel(scratch, "- -", input).output;
        ASSERT_EQ(mkfifo((scratch.path / "in.fifo").c_str(), 0600), 0);
        const pid_t varnel =
            start_varnel(scratch, std::string(threads) + " in.fifo out.y4m 2>/dev/null");
        const auto deadline = steady_clock::now() + std::chrono::seconds(10);
        const int fifo = open_for_writing(scratch.path / "in.fifo", deadline);
        ASSERT_GE(fifo, 0);
        ASSERT_EQ(write(fifo, input.data(), input.size()), ssize_t(input.size()));
        while (size_or_zero(scratch.path / "out.y4m") < filtered.size() &&
               steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(size_or_zero(scratch.path / "out.y4m"), filtered.size());

        int taking = 0, deaf = 0;
        for (const fs::directory_entry& task :
             fs::directory_iterator("/proc/" + std::to_string(varnel) + "/task")) {
            std::ifstream status(task.path() / "status");
            std::string line;
            while (std::getline(status, line))
                if (line.rfind("SigBlk:", 0) == 0)
                    ++((std::stoull(line.substr(7), nullptr, 16) & stop_bits) == stop_bits
                           ? deaf
                           : taking);
        }
        EXPECT_EQ(taking, 1) << deaf << " threads hold them blocked";
        EXPECT_GT(deaf, 0);
        kill(varnel, SIGTERM);
        EXPECT_EQ(signal_it_died_of_while_open(varnel, fifo, deadline), SIGTERM);
    }
}

// A second signal ends varnel at once, and removes the file it was writing
// first, which a first signal lets it finish. In a child of the test's own,
// since a stop asked for stays for the process.
TEST(VarnelSignals, ASecondSignalEndsItAtOnceWithoutTheFileHalfWritten) {
    struct CASE {
        const char* what;
        int signals;
        bool still_unfinished;  // when the signals come
        int died_of;
        bool file_kept;
    };
    const CASE cases[] = {
        {"one signal", 1, true, 0, true},
        {"two signals", 2, true, SIGTERM, false},
        {"two signals once the file is whole", 2, false, SIGTERM, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        SCRATCH_DIRECTORY scratch;
        const fs::path file = scratch.write(".p.png.Ab12Cd", "half a picture");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGTERM, SIG_DFL);
            catch_stop_signals();
            note_unfinished_file(file.string());
            if (!c.still_unfinished) forget_unfinished_file();
            for (int i = 0; i < c.signals; ++i)
                raise(SIGTERM);
            _exit(stop_signal() == SIGTERM ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, c.died_of);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.died_of ? -1 : 0);
        EXPECT_EQ(fs::exists(file), c.file_kept);
    }
}

}  // namespace
