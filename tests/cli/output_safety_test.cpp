// What varnel leaves in its output when something goes wrong: a slip of the
// names, a file limit, a full device, closed descriptors, memory that cannot
// be had. A file that holds data is replaced only when varnel is told to; a
// regular file is cut back to its last whole frame, never below where varnel
// began.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "tests/cli/run_varnel.h"
#include "tests/cli/y4m_samples.h"

namespace {

namespace fs = std::filesystem;

// Six frames of 64x48 4:2:0, 4,608 bytes of planes each.
const SAMPLE_FORMAT& FORMAT = sample_formats()[2];
const std::string INPUT = sample_stream(FORMAT, 64, 48, 6, 21);
const size_t FRAME_BYTES = sample_frame_bytes(FORMAT, 64, 48);
constexpr int SIGNALLED = 128;
constexpr int NO_FILE = -1;

std::string filtered_input() {
    SCRATCH_DIRECTORY scratch;
    return run_varnel(scratch, "- -", INPUT).output;
}

// The longest valid stream of `stream`'s header and frames within `room` bytes.
std::string whole_frames_within(const std::string& stream, size_t room) {
    size_t keep = 0;
    for (size_t end : whole_frame_ends(stream, FRAME_BYTES))
        if (end <= room) keep = end;
    return stream.substr(0, keep);
}

std::string file_or_none(const fs::path& path) {
    return fs::exists(path) ? read_file(path) : "(none)";
}

// Streams are compared whole; on a difference their sizes say the most.
void expect_bytes(const std::string& got, const std::string& expected) {
    EXPECT_TRUE(got == expected) << got.size() << " bytes, not " << expected.size()
                                 << (got.size() < 100 ? ": " + got : "");
}

// dash's ulimit -f counts blocks of 512 bytes; a command killed by a signal
// gets the shell's word for it on its standard error.
TEST(VarnelOutput, AFileLimitCutsTheOutputBackToItsLastWholeFrame) {
    const std::string filtered = filtered_input();
    const char* KILLED = "File size limit exceeded\n";
    struct CASE {
        const char* what;
        std::string prefix;
        const char* arguments;
        int bytes_before;  // of out.y4m, in 'o's; NO_FILE: it does not exist
        size_t limit;
        int status;
        const char* errors;
    };
    const CASE cases[] = {
        {"signal", "ulimit -f 16; ", "in.y4m out.y4m", NO_FILE, 8192, SIGNALLED + SIGXFSZ, KILLED},
        {"signal, two threads", "ulimit -f 16; ", "--threads 2 in.y4m out.y4m", NO_FILE, 8192,
         SIGNALLED + SIGXFSZ, KILLED},
        {"signal, three threads", "ulimit -f 16; ", "--threads 3 in.y4m out.y4m", NO_FILE, 8192,
         SIGNALLED + SIGXFSZ, KILLED},
        {"signal ignored", "trap '' XFSZ; ulimit -f 16; ", "in.y4m out.y4m", NO_FILE, 8192, 1,
         "varnel: cannot write 'out.y4m': File too large\n"},
        {"signal ignored, two threads", "trap '' XFSZ; ulimit -f 16; ",
         "--threads 2 in.y4m out.y4m", NO_FILE, 8192, 1,
         "varnel: cannot write 'out.y4m': File too large\n"},
        {"over a longer file", "ulimit -f 16; ", "--force in.y4m out.y4m", 20000, 8192,
         SIGNALLED + SIGXFSZ, KILLED},
        {">>", "ulimit -f 16; ", "in.y4m - >>out.y4m", 3000, 8192, SIGNALLED + SIGXFSZ, KILLED},
        {">> with no room for a frame", "ulimit -f 16; ", "in.y4m - >>out.y4m", 8150, 8192,
         SIGNALLED + SIGXFSZ, KILLED},
        {"no room for a frame", "ulimit -f 1; ", "in.y4m out.y4m", NO_FILE, 512,
         SIGNALLED + SIGXFSZ, KILLED},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        SCRATCH_DIRECTORY scratch;
        scratch.write("in.y4m", INPUT);
        const std::string before = c.bytes_before < 0 ? "" : std::string(c.bytes_before, 'o');
        if (c.bytes_before >= 0) scratch.write("out.y4m", before);
        const VARNEL_SESSION run = run_varnel(scratch, c.arguments, "", c.prefix);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.errors, c.errors);
        // Appending keeps what was there; a file varnel made and could not
        // give one whole frame is removed.
        const bool appends = std::string(c.arguments).ends_with(">>out.y4m");
        const std::string kept = appends ? before : "";
        const std::string frames = whole_frames_within(filtered, c.limit - kept.size());
        const bool any_frame = frames.size() > whole_frame_ends(filtered, FRAME_BYTES)[0];
        expect_bytes(file_or_none(scratch.path / "out.y4m"),
                     any_frame || appends ? kept + frames : "(none)");
    }
}

// An OUTPUT that already holds data is refused, unless --force asks to replace
// it, before a byte of the input is read: with arguments swapped, the source
// would be overwritten. Standard output, pipes, devices and empty files are
// written, and a refusal that comes first still names its own fault. The
// input is standard input, a file whose offset tells what varnel read: the
// shell's cat takes what is left of it.
TEST(VarnelOutput, AnOutputThatHoldsDataIsReplacedOnlyWhenForced) {
    const std::string filtered = filtered_input();
    const std::string NONE = "(none)";
    struct CASE {
        const char* what;
        const char* setup;  // shell commands run in the scratch directory first
        const char* arguments;
        const char* refusal;  // null: the session goes ahead
        const char* file;     // the file to look at afterwards, and what it holds
        std::string after;
    };
    const CASE cases[] = {
        {"a file with data", "printf keep >out.y4m", "- out.y4m",
         "out.y4m exists; --force to replace it", "out.y4m", "keep"},
        {"named as given", "printf keep >out.y4m", "- ./out.y4m",
         "./out.y4m exists; --force to replace it", "out.y4m", "keep"},
        {"a link to a file with data", "printf keep >out.y4m; ln -s out.y4m link.y4m", "- link.y4m",
         "link.y4m exists; --force to replace it", "out.y4m", "keep"},
        {"with the preview", "printf keep >out.y4m", "--preview 0:p.png - out.y4m",
         "out.y4m exists; --force to replace it", "p.png", NONE},
        {"-f", "printf keep >out.y4m", "-f - out.y4m", nullptr, "out.y4m", filtered},
        {"--force", "printf keep >out.y4m", "--force - out.y4m", nullptr, "out.y4m", filtered},
        {"--force after the names", "printf keep >out.y4m", "- out.y4m --force", nullptr, "out.y4m",
         filtered},
        {"an empty file", ": >out.y4m", "- out.y4m", nullptr, "out.y4m", filtered},
        {"no file", ":", "- out.y4m", nullptr, "out.y4m", filtered},
        {"standard output appending", "printf keep >out.y4m", "- - >>out.y4m", nullptr, "out.y4m",
         "keep" + filtered},
        {"a named pipe", "mkfifo out.y4m; cat out.y4m >piped.y4m &", "- out.y4m", nullptr,
         "piped.y4m", filtered},
        {"the null device", ":", "- /dev/null", nullptr, "out.y4m", NONE},
        {"the input itself", "cp in.y4m out.y4m", "out.y4m out.y4m",
         "the input and the output are the same file", "out.y4m", INPUT},
        {"the input itself, with --force", "cp in.y4m out.y4m", "--force out.y4m ./out.y4m",
         "the input and the output are the same file", "out.y4m", INPUT},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        SCRATCH_DIRECTORY scratch;
        scratch.write("in.y4m", INPUT);
        ASSERT_EQ(run_shell("cd '" + scratch.path.string() + "' && { " + c.setup + "\n} && { " +
                            varnel_command() + " -q " + c.arguments +
                            " 2>errors; echo $? >status; cat >rest.y4m; } <in.y4m; wait"),
                  0);
        const bool refused = c.refusal != nullptr;
        EXPECT_EQ(read_file(scratch.path / "status"), refused ? "1\n" : "0\n");
        EXPECT_EQ(read_file(scratch.path / "errors"),
                  refused ? std::string("varnel: ") + c.refusal + "\n" : "");
        // A refused session reads nothing; the others read all of standard input.
        expect_bytes(read_file(scratch.path / "rest.y4m"), refused ? INPUT : "");
        expect_bytes(file_or_none(scratch.path / c.file), c.after);
    }
}

// A failed write of any output is an error, the help and --stats' lines
// included; a closed descriptor is never taken for the video's file.
TEST(VarnelOutput, FullDevicesAndClosedDescriptorsAreErrors) {
    const std::string filtered = filtered_input();
    struct CASE {
        const char* arguments;
        const char* errors;
        bool output_file_whole;  // out.y4m holds the whole filtered stream; else none
    };
    const CASE cases[] = {
        {"--help >/dev/full", "varnel: cannot write standard output: No space left on device\n",
         false},
        {"--version >/dev/full", "varnel: cannot write standard output: No space left on device\n",
         false},
        {"in.y4m /dev/full", "varnel: cannot write '/dev/full': No space left on device\n", false},
        {"in.y4m - >/dev/full", "varnel: cannot write standard output: No space left on device\n",
         false},
        {"--stats in.y4m out.y4m 2>/dev/full", "", true},
        {"--stats - out.y4m <in.y4m 2>&-", "", true},
        {"in.y4m - >&-", "varnel: cannot write standard output: Bad file descriptor\n", false},
        {"- out.y4m <&-", "varnel: cannot read the input: Bad file descriptor\n", false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.arguments);
        SCRATCH_DIRECTORY scratch;
        scratch.write("in.y4m", INPUT);
        const VARNEL_SESSION run = run_varnel(scratch, c.arguments, "");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, c.errors);
        expect_bytes(file_or_none(scratch.path / "out.y4m"),
                     c.output_file_whole ? filtered : "(none)");
    }
}

// The output is emptied only once the first frame is filtered: a session that
// cannot start, or fails before its first frame, leaves an existing file as
// it was, even one it was told to replace, and makes none.
TEST(VarnelOutput, ASessionThatCannotStartLeavesTheOutputAsItWas) {
    struct CASE {
        const char* input;
        std::string prefix;
        const char* error;
    };
    const CASE cases[] = {
        {"YUV4MPEG2 W40000 H40000 C444\n", memory_limit(1000),
         "a 40000x40000 frame is too large to allocate"},
        {"RIFF", "",
         "not a YUV4MPEG2 stream; ffmpeg makes one of any video: ffmpeg -i IN -f "
         "yuv4mpegpipe -"},
        {"YUV4MPEG2 W4 H4 C420jpeg\nFRAME\nab", "", "frame 0 is truncated: 22 of 24 bytes missing"},
    };
    for (const CASE& c : cases) {
        for (int bytes_before : {NO_FILE, 4}) {
            SCOPED_TRACE(testing::Message() << c.error << ", " << bytes_before);
            SCRATCH_DIRECTORY scratch;
            if (bytes_before >= 0) scratch.write("out.y4m", "keep");
            const VARNEL_SESSION run = run_varnel(scratch, "--force - out.y4m", c.input, c.prefix);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(without_allocation_warnings(run.errors),
                      std::string("varnel: ") + c.error + "\n");
            EXPECT_EQ(file_or_none(scratch.path / "out.y4m"), bytes_before < 0 ? "(none)" : "keep");
        }
    }
}

// Wherever memory runs out, the session ends with one line and status 1, never
// with an abort; the limits reach from the frame's buffers to the preview's
// picture. Where only the time axis's history cannot be had, the frames are
// filtered without it after a note, once, that says so.
TEST(VarnelOutput, NoAllocationFailureEndsInAnAbort) {
    SCRATCH_DIRECTORY scratch;
    scratch.write("in.y4m", sample_stream(FORMAT, 256, 1024, 2, 9));
#if VARNEL_SANITIZED
    const int limits[] = {1, 2, 3, 4};
#else
    const int limits[] = {10, 12, 14, 16, 18, 20, 24};
#endif
    bool failed_somewhere = false;
    for (int megabytes : limits) {
        SCOPED_TRACE(megabytes);
        const VARNEL_SESSION run = run_varnel(scratch, "--force --preview 1:p.png in.y4m out.y4m",
                                              "", memory_limit(megabytes));
        std::string errors = without_allocation_warnings(run.errors);
        const std::string note =
            "varnel: not enough memory for the time axis at 256x1024; filtering without it\n";
        if (errors.starts_with(note)) errors.erase(0, note.size());
        EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status;
        if (run.status == 0) {
            EXPECT_EQ(errors, "");
            continue;
        }
        failed_somewhere = true;
        EXPECT_TRUE(errors.starts_with("varnel: ")) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
    EXPECT_TRUE(failed_somewhere);  // the limits are tight enough to matter
}

// A header and a FRAME line, 45 bytes, of a frame of gigabytes: nothing of a
// frame's size is touched before its bytes come (the history grows as the
// first frame is filtered), so that a stream cut short costs what it holds,
// whichever the path. The peak resident memory tells, where an address space
// limit could not: untouched memory is no part of it.
TEST(VarnelOutput, AHeaderAloneTouchesNoMemoryOfAFramesSize) {
    for (const char* colour_space : {"420jpeg", "444p10"}) {
        SCOPED_TRACE(colour_space);
        SCRATCH_DIRECTORY scratch;
        const std::string header =
            std::string("YUV4MPEG2 W32768 H16384 F25:1 C") + colour_space + "\nFRAME\n";
        scratch.write("h.y4m", header);
        const pid_t varnel =
            start_varnel(scratch, "-q h.y4m out.y4m 2>errors", without_heap_marks());
        int status = 0;
        rusage used = {};
        ASSERT_EQ(wait4(varnel, &status, 0, &used), varnel);
        EXPECT_EQ(exit_status(status), 1) << read_file(scratch.path / "errors");
        EXPECT_LT(used.ru_maxrss, 256 * 1024) << "kB at the peak";  // the frame is 805 MB or more
        EXPECT_FALSE(fs::exists(scratch.path / "out.y4m"));
    }
}

// The memory there is to be had, in bytes, as /proc/meminfo tells it.
uint64_t memory_to_be_had() {
    std::ifstream meminfo("/proc/meminfo");
    uint64_t kilobytes = 0;
    for (std::string line; std::getline(meminfo, line);)
        if (line.starts_with("MemAvailable:") || line.starts_with("SwapFree:"))
            kilobytes += std::stoull(line.substr(line.find(':') + 1));
    return kilobytes * 1024;
}

// Under overcommit, allocations of more than there is succeed, and the
// process that touches them is killed: a frame whose buffers come to more
// than the memory available is refused with the message of a frame too large
// to allocate, before the output is touched. The largest frame there is, on
// three threads, needs 48 bytes a pixel, over 100 GB.
TEST(VarnelOutput, AFrameLargerThanTheMemoryAvailableIsRefused) {
    const uint64_t pixels = 32768ull * 65535;
    if (48 * pixels < 2 * memory_to_be_had())
        GTEST_SKIP() << "this machine has memory for even the largest frame";
    SCRATCH_DIRECTORY scratch;
    scratch.write("out.y4m", "keep");
    const VARNEL_SESSION run = run_varnel(scratch, "--threads 3 --no-time-axis --force - out.y4m",
                                          "YUV4MPEG2 W32768 H65535 C444p12\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(without_allocation_warnings(run.errors),
              "varnel: a 32768x65535 frame is too large to allocate\n");
    EXPECT_EQ(read_file(scratch.path / "out.y4m"), "keep");
}

}  // namespace
