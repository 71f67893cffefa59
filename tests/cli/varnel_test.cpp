// The command as a user runs it: a hand-worked stream, bad input of every
// kind, and a reader that goes away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/cli/pseudo_terminal.h"
#include "tests/cli/run_varnel.h"
#include "tests/cli/y4m_samples.h"

namespace {

// Four pixels, three frames, 8-bit 4:4:4, thresholds 40 and ratio 50 (a session
// absorbs a neighbour of population p when 2p is at most its own). On the
// host's scale Y 100..104 are 1571, 1590, 1608, 1627, 1646 and Y 110 is 1758;
// Cb/Cr 128, 129, 130, 140 are 0, 18, 37, 220 and 120, 121, 124 are -146,
// -128, -73.
//   frame 0: Y 1608 (1 pixel) joins 1571 (3), 37 away; Cb 37 joins 0, while 220
//            is too far. Stored.
//   frame 1: Y 1590 and 1646 are 56 apart and stay; Cb 18 joins 0. Pixel 0
//            (1590, 19 from the stored 1571) repeats the stored pixel; the
//            others are 75 away in Y.
//   frame 2: every Y is alone, nothing merges. Pixel 0 (1608) is 37 from the
//            stored 1571 and keeps it, pixel 1 (1627) is 19 from 1646 and
//            takes it, pixel 2 is 112 away; pixel 3 matches in Y and Cb but its
//            Cr is 55 from the stored -128, so it stays whole.
const std::string HEADER = "YUV4MPEG2 W4 H1 F25:1 Ip A1:1 C444 XYSCSS=444\n";
const std::string INPUT =
    HEADER + "FRAME\n" + samples({100, 100, 100, 102, 128, 128, 130, 140, 128, 128, 128, 120}) +
    "FRAME XTAG=1\n" + samples({101, 104, 104, 104, 128, 128, 129, 140, 128, 128, 128, 121}) +
    "FRAME\n" + samples({102, 103, 110, 104, 128, 128, 128, 140, 128, 128, 128, 124});

const std::string WITH_TIME_AXIS =
    HEADER + "FRAME\n" + samples({100, 100, 100, 100, 128, 128, 128, 140, 128, 128, 128, 120}) +
    "FRAME XTAG=1\n" + samples({100, 104, 104, 104, 128, 128, 128, 140, 128, 128, 128, 121}) +
    "FRAME\n" + samples({100, 104, 110, 104, 128, 128, 128, 140, 128, 128, 128, 124});
const std::string WITHOUT_TIME_AXIS =
    HEADER + "FRAME\n" + samples({100, 100, 100, 100, 128, 128, 128, 140, 128, 128, 128, 120}) +
    "FRAME XTAG=1\n" + samples({101, 104, 104, 104, 128, 128, 128, 140, 128, 128, 128, 121}) +
    "FRAME\n" + samples({102, 103, 110, 104, 128, 128, 128, 140, 128, 128, 128, 124});

// The same stream through standard input and output with the time axis, and
// from file to file without it; the last of --time-axis and --no-time-axis
// holds.
TEST(Varnel, HandWorkedStream) {
    struct CASE {
        const char* arguments;
        const char* output_file;  // null: standard output
        const std::string& expected;
    };
    const CASE cases[] = {
        {"--luma 40 --cb 40 --cr 40 --ratio 50 - -", nullptr, WITH_TIME_AXIS},
        {"--luma 40 --cb 40 --cr 40 --ratio 50 --no-time-axis in.y4m out.y4m", "out.y4m",
         WITHOUT_TIME_AXIS},
        {"--luma 40 --cb 40 --cr 40 --ratio 50 --no-time-axis --time-axis - -", nullptr,
         WITH_TIME_AXIS},
        {"--luma 40 --cb 40 --cr 40 --ratio 50 --time-axis --no-time-axis - -", nullptr,
         WITHOUT_TIME_AXIS},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.arguments);
        SCRATCH_DIRECTORY scratch;
        scratch.write("in.y4m", INPUT);
        const VARNEL_SESSION run = run_varnel(scratch, c.arguments, INPUT);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(c.output_file ? read_file(scratch.path / c.output_file) : run.output, c.expected);
    }
}

// Two good frames of 6x4 4:2:0 (36 bytes of planes each) to build bad
// streams on.
const std::string TWO_FRAMES = sample_stream(sample_formats()[2], 6, 4, 2, 11);

const std::string NOT_Y4M =
    "not a YUV4MPEG2 stream; ffmpeg makes one of any video: ffmpeg -i IN -f yuv4mpegpipe -";

std::string not_y4m_name(const std::string& name) {
    return "'" + name +
           "' is named for another format than the YUV4MPEG2 varnel writes; let ffmpeg make it: "
           "varnel IN - | ffmpeg -f yuv4mpegpipe -i - " +
           name;
}

struct BAD_INPUT {
    const char* what;
    std::string arguments;
    std::string input;
    int status;
    std::string message;
    bool keeps_two_frames;  // the frames before the fault come out whole
};

const BAD_INPUT BAD_INPUTS[] = {
    {"not Y4M", "- -", "RIFF\x24\x01\x02\x03WAVEfmt ", 1, NOT_Y4M, false},
    {"empty", "- -", "", 1,
     "the input is empty; ffmpeg makes a YUV4MPEG2 stream of any video: ffmpeg -i IN -f "
     "yuv4mpegpipe -",
     false},
    {"short", "- -", "YUV4", 1, NOT_Y4M, false},
    {"unknown tag", "- -", "YUV4MPEG2 W4 H4 Q1\nFRAME\n", 1, "unknown header tag 'Q1'", false},
    {"CRLF line end", "- -", "YUV4MPEG2 W4 H4 C420jpeg\r\n", 1,
     "unsupported colour space C420jpeg\\r", false},
    {"NUL in a tag", "- -", std::string("YUV4MPEG2 W4 H4 Q\0\x7f\n", 20), 1,
     "unknown header tag 'Q\\x00\\x7f'", false},
    {"alpha", "- -", "YUV4MPEG2 W4 H4 C444alpha\n", 1, "unsupported colour space C444alpha", false},
    {"unknown colour space", "- -", "YUV4MPEG2 W4 H4 C440\n", 1, "unsupported colour space C440",
     false},
    {"16 bits", "- -", "YUV4MPEG2 W4 H4 C420p16\n", 1,
     "colour space C420p16: 16-bit samples are not supported, the host's pixel scale cannot "
     "carry them without loss",
     false},
    {"14 bits", "- -", "YUV4MPEG2 W4 H4 Cmono14\n", 1,
     "colour space Cmono14: 14-bit samples are not supported, the host's pixel scale cannot "
     "carry them without loss",
     false},
    {"width 0", "- -", "YUV4MPEG2 W0 H4 C420\n", 1, "width of 0", false},
    {"height 0", "- -", "YUV4MPEG2 W4 H0 C420\n", 1, "height of 0", false},
    {"no height", "- -", "YUV4MPEG2 W4 C420\n", 1, "the header has no height (H)", false},
    {"too large", "- -", "YUV4MPEG2 W65536 H65536 C420\n", 1, "a 65536x65536 frame is too large",
     false},
    {"huge width", "- -", "YUV4MPEG2 W12345678901 H1\n", 1, "width 12345678901 is too large",
     false},
    {"bad width", "- -", "YUV4MPEG2 W4x H4\n", 1, "bad width '4x'", false},
    {"header cut", "- -", "YUV4MPEG2 W4 H4", 1, "the stream ends in its header", false},
    {"bad marker", "- -", TWO_FRAMES + "FRAMX\n" + std::string(36, 'a'), 1,
     "frame 2: bad frame marker (expected FRAME)", true},
    {"truncated", "- -", TWO_FRAMES + "FRAME\n" + std::string(10, 'a'), 1,
     "frame 2 is truncated: 26 of 36 bytes missing", true},
    {"missing file", "missing.y4m out.y4m", "", 1,
     "cannot open 'missing.y4m': No such file or directory", false},
    {"unwritable", "- no/such/dir.y4m", TWO_FRAMES, 1,
     "cannot write 'no/such/dir.y4m': No such file or directory", false},
    {"luma too big", "--luma 256 - -", TWO_FRAMES, 2, "--luma: 256 is out of range (0-255)", false},
    {"cb negative", "--cb -1 - -", TWO_FRAMES, 2, "--cb: -1 is out of range (0-255)", false},
    {"ratio too big", "--ratio=101 - -", TWO_FRAMES, 2, "--ratio: 101 is out of range (0-100)",
     false},
    {"malformed", "--cr 5x - -", TWO_FRAMES, 2, "--cr: '5x' is not a number", false},
    {"a decimal", "--luma 50.5 - -", TWO_FRAMES, 2, "--luma: '50.5' is not a whole number", false},
    {"empty value", "--ratio= - -", TWO_FRAMES, 2, "--ratio: '' is not a number", false},
    {"no value", "- - --luma", TWO_FRAMES, 2, "option '--luma' needs a value", false},
    {"unknown option", "--fast - -", TWO_FRAMES, 2, "unknown option '--fast' (see --help)", false},
    {"value on a switch", "--quiet=1 - -", TWO_FRAMES, 2, "option '--quiet=1' takes no value",
     false},
    {"unknown stats", "--stats=all - -", TWO_FRAMES, 2,
     "--stats: 'all' is not summary; give --stats for every frame or --stats=summary", false},
    {"an MP4 name", "- out.mp4", TWO_FRAMES, 2, not_y4m_name("out.mp4"), false},
    {"an image's name", "- dir/Frame.PNG", TWO_FRAMES, 2, not_y4m_name("dir/Frame.PNG"), false},
    {"a Matroska name", "in.y4m clip.mkv", TWO_FRAMES, 2, not_y4m_name("clip.mkv"), false},
    {"one path", "-", TWO_FRAMES, 2, "expected INPUT and OUTPUT (see --help)", false},
    {"three paths", "- - -", TWO_FRAMES, 2, "expected INPUT and OUTPUT (see --help)", false},
};

// Each fault gives its one line on standard error and its exit status; what
// was written before it stays a valid stream of whole frames.
TEST(Varnel, BadInputIsNamedAndLosesNothing) {
    SCRATCH_DIRECTORY scratch;
    const VARNEL_SESSION good = run_varnel(scratch, "- -", TWO_FRAMES);
    ASSERT_EQ(good.status, 0) << good.errors;
    for (const BAD_INPUT& c : BAD_INPUTS) {
        SCOPED_TRACE(c.what);
        const VARNEL_SESSION run = run_varnel(scratch, c.arguments, c.input);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.errors, "varnel: " + c.message + "\n");
        EXPECT_EQ(run.output, c.keeps_two_frames ? good.output : "");
    }
}

// Between two programs, names left out mean "- -": the error says so, since
// the next program's complaint about the stream it never got comes last.
TEST(Varnel, MissingNamesInAPipeGetTheHint) {
    struct CASE {
        const char* before;  // the shell command: BEFORE varnel ARGUMENTS AFTER
        const char* arguments;
        const char* after;
        bool hint;
    };
    const CASE cases[] = {
        {"cat in.y4m |", "", ">out.y4m", true},
        {"", "<in.y4m", "| cat >out.y4m", true},
        {"cat in.y4m |", "-", "| cat >out.y4m", true},
        {"cat in.y4m |", "- - -", "| cat >out.y4m", false},  // a name too many
        {"", "- <in.y4m", ">out.y4m", false},                // no pipe
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " varnel " << c.arguments << " " << c.after);
        SCRATCH_DIRECTORY scratch;
        scratch.write("in.y4m", TWO_FRAMES);
        // varnel's own status, wherever it stands in the pipe.
        run_shell("cd '" + scratch.path.string() + "' && " + c.before + " { " + varnel_command() +
                  " " + c.arguments + " 2>errors; echo $? >status; } " + c.after);
        EXPECT_EQ(read_file(scratch.path / "status"), "2\n");
        const char* hint = c.hint ? "; in a pipe, use: varnel - -" : "";
        EXPECT_EQ(read_file(scratch.path / "errors"),
                  std::string("varnel: expected INPUT and OUTPUT") + hint + " (see --help)\n");
        EXPECT_EQ(read_file(scratch.path / "out.y4m"), "");
    }
}

// By device and inode, whatever the names: links, and standard output
// appending to the input. A file limit keeps a failure from growing the clip
// for ever.
TEST(Varnel, RefusesToWriteOverItsInput) {
    const char* arguments[] = {
        "clip.y4m ./clip.y4m",  "clip.y4m hard.y4m",     "clip.y4m soft.y4m",
        "- clip.y4m <clip.y4m", "clip.y4m - >>clip.y4m", "- - <clip.y4m >>hard.y4m",
    };
    for (const char* a : arguments) {
        SCOPED_TRACE(a);
        SCRATCH_DIRECTORY scratch;
        const auto clip = scratch.write("clip.y4m", TWO_FRAMES);
        std::filesystem::create_hard_link(clip, scratch.path / "hard.y4m");
        std::filesystem::create_symlink("clip.y4m", scratch.path / "soft.y4m");
        const VARNEL_SESSION run = run_varnel(scratch, a, "", "ulimit -f 100; ");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, "varnel: the input and the output are the same file\n");
        EXPECT_EQ(read_file(clip), TWO_FRAMES);
    }
}

// The lines of --stats and the errors go to standard error: where that is a
// regular file, it must not be the input (appending to what is being read),
// the output or the preview, whose bytes the lines would break into. Other
// files, and the null device, are no such file.
TEST(Varnel, RefusesToMixStandardErrorIntoItsFiles) {
    struct CASE {
        const char* arguments;
        const char* file;     // where standard error goes, and the refusal with it
        const char* refusal;  // null: the session goes ahead
    };
    const CASE cases[] = {
        {"--stats --preview 1:/dev/stderr clip.y4m out.y4m 2>log", "log",
         "the preview '/dev/stderr' would overwrite standard error"},
        {"--stats --preview 1:log clip.y4m out.y4m 2>>log", "log",
         "the preview 'log' would overwrite standard error"},
        {"--stats clip.y4m out.y4m 2>out.y4m", "out.y4m",
         "the output and standard error are the same file"},
        {"--stats clip.y4m - >out.y4m 2>&1", "out.y4m",
         "the output and standard error are the same file"},
        {"--stats clip.y4m out.y4m 2>>clip.y4m", "clip.y4m",
         "the input and standard error are the same file"},
        {"--stats - out.y4m <clip.y4m 2>>clip.y4m", "clip.y4m",
         "the input and standard error are the same file"},
        {"--stats clip.y4m out.y4m 2>log", "log", nullptr},
        {"--stats clip.y4m out.y4m 2>/dev/null", nullptr, nullptr},
    };
    SCRATCH_DIRECTORY filtering;
    const std::string filtered = run_varnel(filtering, "- -", TWO_FRAMES).output;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.arguments);
        SCRATCH_DIRECTORY scratch;
        scratch.write("clip.y4m", TWO_FRAMES);
        const VARNEL_SESSION run = run_varnel(scratch, c.arguments, "");
        const std::string before =
            std::string(c.file ? c.file : "") == "clip.y4m" ? TWO_FRAMES : "";
        if (c.refusal) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(read_file(scratch.path / c.file), before + "varnel: " + c.refusal + "\n");
            if (std::string(c.file) != "out.y4m") {
                EXPECT_FALSE(std::filesystem::exists(scratch.path / "out.y4m"));
            }
        } else {
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(read_file(scratch.path / "out.y4m"), filtered);
            if (c.file) {
                EXPECT_TRUE(read_file(scratch.path / c.file).starts_with("frame 0: "));
            }
        }
        EXPECT_EQ(read_file(scratch.path / "clip.y4m").substr(0, TWO_FRAMES.size()), TWO_FRAMES);
    }
}

// Samples as two bytes each, little-endian, as streams deeper than 8 bits
// hold them.
std::string wide_samples(std::initializer_list<int> codes) {
    std::string bytes;
    for (int code : codes)
        bytes += std::string{char(code & 0xFF), char(code >> 8)};
    return bytes;
}

// A sample above its depth's largest code comes back as that code, even at
// thresholds of 0: varnel warns once, at the end, with the count over the
// whole stream, on any number of threads.
TEST(Varnel, WarnsOnceOfSamplesAboveTheirDepth) {
    const std::string ten = "YUV4MPEG2 W2 H1 C444p10\n", mono = "YUV4MPEG2 W3 H1 Cmono12\n";
    const std::string steady = "FRAME\n" + wide_samples({64, 64, 512, 512, 512, 512});
    const std::string ten_above =
        "varnel: warning: 2 samples lay above 1023, the largest "
        "10-bit code, and were taken as 1023\n";
    struct CASE {
        const char* what;
        const char* threads;
        std::string input, expected, warning;
    };
    const CASE cases[] = {
        {"10 bits, two above", "",
         ten + "FRAME\n" + wide_samples({1024, 64, 512, 65535, 512, 1023}) + steady,
         ten + "FRAME\n" + wide_samples({1023, 64, 512, 1023, 512, 1023}) + steady, ten_above},
        {"10 bits, two above, three threads", "--threads 3 ",
         ten + steady + "FRAME\n" + wide_samples({64, 2000, 512, 512, 1536, 512}),
         ten + steady + "FRAME\n" + wide_samples({64, 1023, 512, 512, 1023, 512}), ten_above},
        {"12-bit mono, three above in two frames", "",
         mono + "FRAME\n" + wide_samples({4096, 0, 4095}) + "FRAME\n" +
             wide_samples({8000, 9000, 100}),
         mono + "FRAME\n" + wide_samples({4095, 0, 4095}) + "FRAME\n" +
             wide_samples({4095, 4095, 100}),
         "varnel: warning: 3 samples lay above 4095, the largest 12-bit code, and were taken as "
         "4095\n"},
        {"10 bits, none above", "", ten + steady + steady, ten + steady + steady, ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        SCRATCH_DIRECTORY scratch;
        const VARNEL_SESSION run =
            run_varnel(scratch, std::string(c.threads) + "--luma 0 --cb 0 --cr 0 - -", c.input);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.output == c.expected);
        EXPECT_EQ(run.errors, c.warning);
    }
}

// A stream refused part way tells its refusal alone, whatever samples above
// their depth the frames before it held; one read to its end still warns.
// ffmpeg writes the chroma rows of an odd-width 10-bit 4:2:0 stream a byte
// short, so that frame 0 as read ends in the next frame's "FR", whose 'R'
// makes a high byte above 1023.
TEST(Varnel, ARefusedStreamTellsItsRefusalAlone) {
    const std::string ten = "YUV4MPEG2 W2 H1 C444p10\n";
    const std::string two_above = "FRAME\n" + wide_samples({1024, 64, 512, 65535, 512, 1023});
    const std::string ffmpeg_odd_width =
        "FRAME\n" + std::string(3 * 2 * 2, '\x01') + std::string(3 + 3, '\x02');
    const std::string truncated = "varnel: frame 1 is truncated: 10 of 12 bytes missing\n";
    struct CASE {
        const char* what;
        const char* threads;
        std::string input;
        int status;
        std::string errors;
    };
    const CASE cases[] = {
        {"ffmpeg's odd width", "",
         "YUV4MPEG2 W3 H2 C420p10\n" + ffmpeg_odd_width + ffmpeg_odd_width, 1,
         "varnel: frame 1: bad frame marker (expected FRAME); ffmpeg writes odd-width subsampled "
         "streams deeper than 8 bits with short chroma rows, give it an even width\n"},
        {"truncated after two above", "", ten + two_above + "FRAME\nab", 1, truncated},
        {"truncated after two above, three threads", "--threads 3 ", ten + two_above + "FRAME\nab",
         1, truncated},
        {"two above, read to the end", "", ten + two_above, 0,
         "varnel: warning: 2 samples lay above 1023, the largest 10-bit code, and were taken as "
         "1023\n"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        SCRATCH_DIRECTORY scratch;
        const VARNEL_SESSION run = run_varnel(scratch, std::string(c.threads) + "- -", c.input);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.errors, c.errors);
    }
}

// Video on a terminal is of no use to anyone, and can upset the terminal.
TEST(Varnel, RefusesToWriteVideoToATerminal) {
    const PSEUDO_TERMINAL pty;
    ASSERT_GE(pty.terminal, 0);
    for (const std::string& output :
         {"- >'" + pty.terminal_path + "'", "'" + pty.terminal_path + "'"}) {
        SCOPED_TRACE(output);
        SCRATCH_DIRECTORY scratch;
        scratch.write("clip.y4m", TWO_FRAMES);
        const VARNEL_SESSION run = run_varnel(scratch, "clip.y4m " + output, "");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors,
                  "varnel: refusing to write video to a terminal; give an OUTPUT file or "
                  "redirect standard output\n");
        EXPECT_EQ(pending_text(pty.controller), "");
    }
}

// The project's one version, under either spelling of the option.
TEST(Varnel, VersionIsTheProjects) {
    for (const char* option : {"--version", "-V"}) {
        SCRATCH_DIRECTORY scratch;
        const VARNEL_SESSION run = run_varnel(scratch, option, "");
        EXPECT_EQ(run.status, 0) << option;
        EXPECT_EQ(run.output, "varnel " VARNEL_VERSION "\n") << option;
        EXPECT_EQ(run.errors, "") << option;
    }
}

// Every option with its value's name and a space before its text, ranges and
// defaults from the core's table, within 79 columns.
TEST(Varnel, HelpListsEveryOptionWithinItsColumns) {
    SCRATCH_DIRECTORY scratch;
    const VARNEL_SESSION run = run_varnel(scratch, "--help", "");
    EXPECT_EQ(run.status, 0);
    const char* expected[] = {
        "--luma N ",
        "--cb N ",
        "--cr N ",
        "--ratio N ",
        "--time-axis ",
        "--no-time-axis ",
        "--stats[=summary]\n",  // too long for the column: the text on the next line
        "--preview N:FILE ",
        "--threads N ",
        "-f, --force ",
        "-q, --quiet ",
        "-h, --help ",
        "-V, --version ",
        "(0-255, default 50)",
        "(0-255, default 80)",
        "(0-100, default 30)",
        "(1-64, default",
        "VARNEL_THREADS or the machine's cores, here ",
    };
    for (const char* text : expected)
        EXPECT_NE(run.output.find(text), std::string::npos) << text;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 79u) << line;
}

// Streams of every colour space, and 8-bit 4:2:0 at one and two rows, odd
// and even sizes; the larger ones are split into two bands or more (a band
// is about 32768 pixels), those in 4:2:2 and 4:2:0 at odd heights.
struct THREADS_STREAM {
    const char* colour_space;  // null: every one
    int width, height, frames;
};

constexpr THREADS_STREAM THREADS_STREAMS[] = {
    {nullptr, 35, 19, 7}, {"420", 1, 1, 3},      {"420", 7, 1, 3},        {"420", 8, 2, 3},
    {"420", 9, 2, 3},     {"420", 389, 171, 3},  {"420", 512, 258, 3},    {"422", 301, 221, 3},
    {"444", 256, 257, 3}, {"mono", 257, 256, 3}, {"420p10", 331, 199, 3}, {"444p10", 256, 256, 3},
};

// Reading the next frame while this one is filtered, and splitting frames
// into bands on more threads, changes nothing written, nor the --stats
// lines, in any colour space, with any settings: on the threads asked for,
// those VARNEL_THREADS gives and the machine's own.
TEST(Varnel, ThreadsGiveTheSameBytesInEveryColourSpace) {
    const char* settings[] = {"--stats", "--stats --no-time-axis",
                              "--stats --luma 255 --cb 255 --cr 255 --ratio 100"};
    const struct {
        const char* prefix;
        const char* arguments;
    } threads_cases[] = {
        {"", "--threads 2 in.y4m -"}, {"", "--threads 3 in.y4m -"},
        {"", "--threads 4 in.y4m -"}, {"", "--threads 5 in.y4m -"},
        {"", "--threads 8 in.y4m -"}, {"", "--threads 17 in.y4m -"},
        {"", "--threads 4 - -"},      {"", "in.y4m -"},
        {"VARNEL_THREADS=6 ", "- -"}, {"VARNEL_THREADS=1 ", "in.y4m -"},
    };
    for (const THREADS_STREAM& c : THREADS_STREAMS) {
        for (const SAMPLE_FORMAT& f : sample_formats()) {
            if (c.colour_space && std::string(c.colour_space) != f.colour_space) continue;
            SCRATCH_DIRECTORY scratch;
            scratch.write("in.y4m", sample_stream(f, c.width, c.height, c.frames, 13));
            for (const char* s : settings) {
                SCOPED_TRACE(testing::Message()
                             << f.colour_space << " " << c.width << "x" << c.height << " " << s);
                const VARNEL_SESSION one =
                    run_varnel(scratch, std::string(s) + " --threads 1 in.y4m -", "");
                ASSERT_EQ(one.status, 0) << one.errors;
                for (const auto& t : threads_cases) {
                    const VARNEL_SESSION many =
                        run_varnel(scratch, std::string(s) + " " + t.arguments,
                                   read_file(scratch.path / "in.y4m"), t.prefix);
                    const std::string threads = std::string(t.prefix) + t.arguments;
                    EXPECT_EQ(many.status, 0) << threads;
                    EXPECT_TRUE(many.output == one.output) << threads;
                    EXPECT_EQ(many.errors, one.errors) << threads;
                }
            }
        }
    }
}

// A reader that stops early ends the session without a word, but not with success.
TEST(Varnel, ClosedOutputPipeEndsQuietly) {
    for (const char* threads : {"", " --threads 2"}) {
        SCOPED_TRACE(threads);
        SCRATCH_DIRECTORY scratch;
        const auto in = scratch.write("in.y4m", sample_stream(sample_formats()[2], 64, 64, 60, 5));
        const std::string dir = "'" + scratch.path.string() + "/";
        ASSERT_EQ(run_shell("(" + varnel_command() + threads + " " + dir + "in.y4m' - 2>" + dir +
                            "err'; echo $? >" + dir + "status') | head -c 100 >/dev/null"),
                  0);
        EXPECT_NE(read_file(scratch.path / "status"), "0\n");
        EXPECT_NE(read_file(scratch.path / "status"), "");
        EXPECT_EQ(read_file(scratch.path / "err"), "");
    }
}

// The bytes varnel has written into `from` so far, up to `bytes` of them.
std::string read_up_to(int from, size_t bytes) {
    std::string got;
    char block[4096];
    while (got.size() < bytes) {
        const ssize_t n = read(from, block, std::min(sizeof block, bytes - got.size()));
        if (n <= 0) break;
        got.append(block, size_t(n));
    }
    return got;
}

// Between two programs, varnel's pipes take as many bytes as a process may
// ask for rather than 64 KiB, so that a frame passes with a few wake-ups of
// each end; what passes through them is what a file gets.
TEST(Varnel, WidensThePipesItReadsAndWrites) {
    int wanted = 0;
    std::ifstream("/proc/sys/fs/pipe-max-size") >> wanted;
    if (wanted <= 65536) GTEST_SKIP() << "this system's pipes cannot be widened";
    SCRATCH_DIRECTORY scratch;
    const std::string input = sample_stream(sample_formats()[2], 64, 32, 3, 7);
    const std::string expected = run_varnel(scratch, "- -", input).output;
    // Once its first frame is out, varnel has had its pipes for a while.
    const size_t first_frame_end = expected.find("FRAME", expected.find("FRAME") + 1);
    ASSERT_NE(first_frame_end, std::string::npos);
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1]})
            close(fd);
        const std::string command = "exec " + varnel_command() + " --quiet - -";
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    ASSERT_EQ(write(in[1], input.data(), input.size()), ssize_t(input.size()));  // fits in 64 KiB
    std::string output = read_up_to(out[0], first_frame_end);
    EXPECT_EQ(fcntl(in[1], F_GETPIPE_SZ), wanted);
    EXPECT_EQ(fcntl(out[0], F_GETPIPE_SZ), wanted);
    close(in[1]);
    output += read_up_to(out[0], SIZE_MAX);
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(output == expected);
}

}  // namespace
