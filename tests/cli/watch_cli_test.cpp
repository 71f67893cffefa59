// --stats, --preview and the progress line of the built varnel, run as a user
// runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/watch/preview.h"
#include "tests/cli/pseudo_terminal.h"
#include "tests/cli/run_varnel.h"
#include "tests/cli/y4m_samples.h"
#include "tests/support/png_reader.h"

namespace {

using namespace varnel::cli;

// Four pixels, two frames, 8-bit 4:4:4, the default thresholds with ratio 50.
// On the host's scale Y 100, 101, 102 and 150 are 1571, 1590, 1608 and 2506;
// Cr 128 and 140 are 0 and 220.
//   frame 0: Y 1608 (1 pixel) joins 1571 (3 pixels), 37 < 50 away: 2 -> 1;
//            Cr 220 is too far from 0: 2 -> 2. Nothing stored before: 0 held.
//   frame 1: Y 1590 joins 1571, 2506 stays: 3 -> 2; Cr 2 -> 2. Pixels 0-2
//            equal the stored output and are held; pixel 3 is 935 away in Y.
const std::string HEADER = "YUV4MPEG2 W4 H1 F30:1 C444\n";
const std::string INPUT =
    HEADER + "FRAME\n" + samples({100, 100, 100, 102, 128, 128, 128, 128, 128, 128, 128, 140}) +
    "FRAME\n" + samples({100, 101, 100, 150, 128, 128, 128, 128, 128, 128, 128, 140});
const std::string LAST_FRAME_OUT =
    samples({100, 100, 100, 150, 128, 128, 128, 128, 128, 128, 128, 140});

TEST(VarnelWatch, StatsPerFrameAndForTheStream) {
    // The two frames' lines and the stream's, with the time axis on.
    const std::string frames =
        "frame 0: Y 2 -> 1 (written 1), Cb 1 -> 1 (written 1), Cr 2 -> 2 (written 2), "
        "held 0.0%\n"
        "frame 1: Y 3 -> 2 (written 2), Cb 1 -> 1 (written 1), Cr 2 -> 2 (written 2), "
        "held 75.0%\n";
    const std::string summary =
        "2 frames, distinct values per frame on average: Y 2.5 -> 1.5 (written 1.5), "
        "Cb 1.0 -> 1.0 (written 1.0), Cr 2.0 -> 2.0 (written 2.0), held 37.5%\n";
    const struct {
        const char* options;
        std::string errors;
    } cases[] = {
        {"--ratio 50 --stats", frames + summary},
        {"--ratio 50 --stats --no-time-axis",
         "frame 0: Y 2 -> 1 (written 1), Cb 1 -> 1 (written 1), Cr 2 -> 2 (written 2)\n"
         "frame 1: Y 3 -> 2 (written 2), Cb 1 -> 1 (written 1), Cr 2 -> 2 (written 2)\n"
         "2 frames, distinct values per frame on average: Y 2.5 -> 1.5 (written 1.5), "
         "Cb 1.0 -> 1.0 (written 1.0), Cr 2.0 -> 2.0 (written 2.0)\n"},
        {"--ratio 50 --stats=summary", summary},
        {"--ratio 50 --stats=summary --stats", frames + summary},
        {"--ratio 50", ""},  // from a regular file, and no terminal: no progress either
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        SCRATCH_DIRECTORY scratch;
        const VARNEL_SESSION run = run_varnel(scratch, std::string(c.options) + " - -", INPUT);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(run.output.substr(run.output.size() - LAST_FRAME_OUT.size()), LAST_FRAME_OUT);
    }
}

// Held pixels keep earlier outputs, so the frame written can have more values
// than merging left. At --luma 80, ratio 50, Y 100 and 104 (1571 and 1646)
// are 75 apart: in frame 0 two pixels each, too many to merge; in frame 1 the
// lone 104 merges into 100, but the time axis holds pixel 3 at frame 0's 104.
TEST(VarnelWatch, StatsCountTheFrameAsWritten) {
    const std::string input =
        HEADER + "FRAME\n" + samples({100, 100, 104, 104, 128, 128, 128, 128, 128, 128, 128, 128}) +
        "FRAME\n" + samples({100, 100, 100, 104, 128, 128, 128, 128, 128, 128, 128, 128});
    SCRATCH_DIRECTORY scratch;
    const VARNEL_SESSION run = run_varnel(scratch, "--luma 80 --ratio 50 --stats - -", input);
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output.substr(run.output.size() - 12),
              samples({100, 100, 104, 104, 128, 128, 128, 128, 128, 128, 128, 128}));
    EXPECT_EQ(run.errors,
              "frame 0: Y 2 -> 2 (written 2), Cb 1 -> 1 (written 1), Cr 1 -> 1 (written 1), "
              "held 0.0%\n"
              "frame 1: Y 2 -> 1 (written 2), Cb 1 -> 1 (written 1), Cr 1 -> 1 (written 1), "
              "held 100.0%\n"
              "2 frames, distinct values per frame on average: Y 2.0 -> 1.5 (written 2.0), "
              "Cb 1.0 -> 1.0 (written 1.0), Cr 1.0 -> 1.0 (written 1.0), held 50.0%\n");
}

TEST(VarnelWatch, ProgressOnATerminalCountsTheFramesOfARegularFile) {
    const PSEUDO_TERMINAL pty;
    ASSERT_GE(pty.terminal, 0);
    SCRATCH_DIRECTORY scratch;
    const std::string in = scratch.write("in.y4m", INPUT).string();
    const std::string command =
        varnel_command() + " '" + in + "' /dev/null 2>'" + pty.terminal_path + "'";
    ASSERT_EQ(run_shell(command), 0);
    EXPECT_NE(pending_text(pty.controller).find("frame 2/2 (100%)"), std::string::npos);

    ASSERT_EQ(run_shell(varnel_command() + " --quiet '" + in + "' /dev/null 2>'" +
                        pty.terminal_path + "'"),
              0);
    EXPECT_EQ(pending_text(pty.controller), "");
}

bool same(RGB a, RGB b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

TEST(VarnelWatch, PreviewShowsTheChosenFrameBeforeAndAfter) {
    SCRATCH_DIRECTORY scratch;
    const VARNEL_SESSION run = run_varnel(scratch, "--ratio 50 --preview 1:frame1.png - -", INPUT);
    ASSERT_EQ(run.status, 0) << run.errors;
    const DECODED_PNG picture = decode_png((scratch.path / "frame1.png").string());
    // Two columns of a histogram's width; a captioned one-row panel over its
    // captioned one-row map of change and three captioned histograms with
    // their axes.
    ASSERT_EQ(picture.width, 3 * 8 + 2 * 256);
    ASSERT_EQ(picture.height, 8 + 18 + 1 + 8 + 18 + 1 + 3 * (8 + 18 + 64 + 12) + 8);
    const int after_left = 8 + 256 + 8;
    const auto at = [&](int x) { return picture.at<RGB>(x, 8 + 18); };
    // Pixel 1 of frame 1 is Y 101 as read and 100 as written.
    EXPECT_TRUE(same(at(8 + 1), rgb_from_ycbcr(101, 128, 128, 8)));
    EXPECT_TRUE(same(at(after_left + 1), rgb_from_ycbcr(100, 128, 128, 8)));
    EXPECT_TRUE(same(at(8 + 3), rgb_from_ycbcr(150, 128, 140, 8)));
    EXPECT_TRUE(same(at(after_left + 3), rgb_from_ycbcr(150, 128, 140, 8)));
    // Since frame 0 the source's Y moved by 0, 1, 0 and 48 codes; the written
    // frame's, 100, 100, 100, 100 then 100, 100, 100, 150, held pixel 1 still.
    const auto change_at = [&](int x) { return picture.at<RGB>(x, 8 + 18 + 1 + 8 + 18); };
    const uint8_t source_change[4] = {0, 32, 0, 255};
    const uint8_t written_change[4] = {0, 0, 0, 255};
    for (int x = 0; x < 4; ++x) {
        EXPECT_TRUE(same(change_at(8 + x), {source_change[x], source_change[x], source_change[x]}))
            << x;
        EXPECT_TRUE(same(change_at(after_left + x),
                         {written_change[x], written_change[x], written_change[x]}))
            << x;
    }
}

TEST(VarnelWatch, PreviewMistakes) {
    struct CASE {
        const char* options;
        int status;
        const char* error;
        int frames_written;  // -1: not even the header
    };
    const CASE cases[] = {
        {"--preview 1", 2, "varnel: --preview: '1' is not N:FILE\n", -1},
        {"--preview :p.png", 2, "varnel: --preview: ':p.png' is not N:FILE\n", -1},
        {"--preview -1:p.png", 2, "varnel: --preview: '-1:p.png' is not N:FILE\n", -1},
        {"--preview 2:", 2, "varnel: --preview: '2:' is not N:FILE\n", -1},
        {"--preview 1:-", 2, "varnel: --preview: the picture cannot go to standard output (-)\n",
         -1},
        {"--preview 0:a.png --preview 1:b.png", 2,
         "varnel: --preview: given twice; varnel writes one preview a run\n", -1},
        {"--preview 1:p.jpg", 2,
         "varnel: --preview: the picture is a PNG; name it FILE.png, not 'p.jpg'\n", -1},
        {"--preview 1:shots/p.Jpeg", 2,
         "varnel: --preview: the picture is a PNG; name it FILE.png, not 'shots/p.Jpeg'\n", -1},
        // Checked before the first frame: a regular file's frames are counted
        // from its size, and the folder must take the picture.
        {"--preview 2:p.png", 1,
         "varnel: no preview: the input holds 2 frames, so it has no frame 2 (frames are "
         "numbered from 0)\n",
         -1},
        {"--preview 1:missing/p.png", 1,
         "varnel: cannot write the preview 'missing/p.png': No such file or directory\n", -1},
        {"--preview 1:stdin/p.png", 1,
         "varnel: cannot write the preview 'stdin/p.png': Not a directory\n", -1},
        {"--preview 1:folder", 1, "varnel: cannot write the preview 'folder': Is a directory\n",
         -1},
    };
    SCRATCH_DIRECTORY scratch;
    std::filesystem::create_directory(scratch.path / "folder");
    const VARNEL_SESSION plain = run_varnel(scratch, "- -", INPUT);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.options);
        const VARNEL_SESSION run = run_varnel(scratch, std::string(c.options) + " - -", INPUT);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.errors, c.error);
        // Whatever is written is whole frames of the stream the plain run writes,
        // the previewed frame included.
        const size_t frame_bytes = 6 + 12;
        const std::string written =
            c.frames_written < 0
                ? ""
                : plain.output.substr(0, HEADER.size() + c.frames_written * frame_bytes);
        EXPECT_EQ(run.output, written);
    }
}

// Standard input as a pipe fed from the scratch directory's "stdin", for a
// run_varnel() whose arguments end in "<pipe": a pipe's frames are known only
// at its end.
const std::string FROM_A_PIPE = "mkfifo pipe; cat stdin >pipe & ";

// A frame past the end of a pipe is told once the stream is written; a folder
// that cannot take the picture still stops the session before its first frame.
TEST(VarnelWatch, PreviewFromAPipe) {
    struct CASE {
        const char* options;
        const char* error;
        int frames_written;  // -1: not even the header
    };
    const CASE cases[] = {
        {"--preview 2:p.png",
         "varnel: no preview: the stream has no frame 2 (frames are numbered from 0)\n", 2},
        {"--preview 1:missing/p.png",
         "varnel: cannot write the preview 'missing/p.png': No such file or directory\n", -1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.options);
        SCRATCH_DIRECTORY scratch;
        const VARNEL_SESSION run =
            run_varnel(scratch, std::string(c.options) + " - - <pipe", INPUT, FROM_A_PIPE);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, c.error);
        const size_t written = c.frames_written < 0 ? 0 : HEADER.size() + c.frames_written * 18;
        EXPECT_EQ(run.output.size(), written);
    }
}

}  // namespace

namespace {

// The picture goes to no file the video comes from or goes to, however it is
// named; the check comes before anything is written.
TEST(VarnelWatch, PreviewNeverOverwritesTheVideo) {
    struct CASE {
        const char* arguments;
        const char* error;
        const char* output_file;  // what out.y4m holds afterwards
    };
    const CASE cases[] = {
        {"--preview 0:hard.png hard.png out.y4m",
         "the preview 'hard.png' would overwrite the input", "(none)"},
        {"--preview 0:hard.png in.y4m out.y4m", "the preview 'hard.png' would overwrite the input",
         "(none)"},
        {"--preview 0:/dev/stdin - out.y4m <in.y4m",
         "the preview '/dev/stdin' would overwrite the input", "(none)"},
        {"--preview 1:out in.y4m out", "the preview 'out' would overwrite the output", "(none)"},
        {"--preview 1:soft.png in.y4m out.y4m", "the preview 'soft.png' would overwrite the output",
         "(none)"},
        {"--preview 1:/dev/stdout in.y4m - >out.y4m",
         "the preview '/dev/stdout' would overwrite the output", ""},
        {"--preview 1:/dev/stdout in.y4m out.y4m >>log.txt",
         "the preview '/dev/stdout' would overwrite standard output", "(none)"},
        {"--preview 1:/dev/stdin in.y4m out.y4m <log.txt",
         "the preview '/dev/stdin' would overwrite standard input", "(none)"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.arguments);
        SCRATCH_DIRECTORY scratch;
        const auto in = scratch.write("in.y4m", INPUT);
        scratch.write("log.txt", "log");
        std::filesystem::create_hard_link(in, scratch.path / "hard.png");
        std::filesystem::create_symlink("out.y4m", scratch.path / "soft.png");
        const VARNEL_SESSION run = run_varnel(scratch, c.arguments, "");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, std::string("varnel: ") + c.error + "\n");
        EXPECT_EQ(read_file(in), INPUT);
        const auto out = scratch.path / "out.y4m";
        EXPECT_EQ(std::filesystem::exists(out) ? read_file(out) : "(none)", c.output_file);
        EXPECT_EQ(read_file(scratch.path / "log.txt"), "log");
    }
}

// The summary counts the frames that reached the output, whatever stopped the
// run.
TEST(VarnelWatch, StatsSummaryCountsTheFramesWritten) {
    const std::string input = sample_stream(sample_formats()[2], 64, 48, 4, 3);
    const size_t frame_bytes = sample_frame_bytes(sample_formats()[2], 64, 48);
    struct SESSION {
        const char* arguments;
        std::string feed;  // what goes before varnel
    };
    const SESSION sessions[] = {
        {"--stats --preview 9:p.png - out.y4m <pipe", FROM_A_PIPE},
        {"--stats in.y4m out.y4m", ""},
    };
    const char* limits[] = {"", "trap '' XFSZ; ulimit -f 16; "};
    for (const SESSION& r : sessions) {
        for (const char* limit : limits) {
            SCOPED_TRACE(testing::Message() << limit << r.arguments);
            SCRATCH_DIRECTORY scratch;
            scratch.write("in.y4m", input);
            const VARNEL_SESSION run = run_varnel(scratch, r.arguments, input, limit + r.feed);
            const size_t counted = run.errors.rfind(" frames, distinct values");
            ASSERT_NE(counted, std::string::npos) << run.errors;
            const size_t line = run.errors.rfind('\n', counted) + 1;  // npos + 1 is 0
            const size_t written =
                whole_frame_ends(read_file(scratch.path / "out.y4m"), frame_bytes).size() - 1;
            EXPECT_EQ(run.errors.substr(line, counted - line), std::to_string(written))
                << run.errors;
        }
    }
}

// However tall or wide the frame, the picture stays small; here it would
// otherwise take 9 GB.
TEST(VarnelWatch, PreviewOfAVeryTallFrameIsBounded) {
    SCRATCH_DIRECTORY scratch;
    const int height = 3000000;
    const std::string input =
        "YUV4MPEG2 W1 H" + std::to_string(height) + " Cmono\nFRAME\n" + std::string(height, 'x');
    const VARNEL_SESSION run =
        run_varnel(scratch, "--preview 0:tall.png - -", input, memory_limit(400));
    ASSERT_EQ(run.status, 0) << run.errors;
    const DECODED_PNG picture = decode_png((scratch.path / "tall.png").string());
    EXPECT_GT(picture.height, 0);
    EXPECT_LT(size_t(picture.width) * picture.height, size_t(2000) * 2000);
}

}  // namespace

namespace {

// Reads up to `bytes` from `fd`, less only where it ends.
std::string read_bytes(int fd, size_t bytes) {
    std::string got(bytes, '\0');
    size_t have = 0;
    for (ssize_t n; have < bytes && (n = read(fd, got.data() + have, bytes - have)) > 0;)
        have += size_t(n);
    got.resize(have);
    return got;
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The preview's name may change after the checks at the start, while the
// frames before it go by: the picture then replaces a symbolic link rather
// than write through it into the input, and refuses a hard link, which is the
// input itself. Each frame is larger than the output pipe holds, even once
// varnel has widened it as far as the system lets it, so that varnel cannot
// finish writing frame 1, and so draw its picture, before the test has read
// frame 0 and changed the name.
TEST(VarnelWatch, PreviewReplacesWhatItsNameBecameAfterTheStart) {
    const SAMPLE_FORMAT& format = sample_formats()[2];
    int widest_pipe = 65536;
    std::ifstream("/proc/sys/fs/pipe-max-size") >> widest_pipe;
    const int rows = widest_pipe / 480 + 2;  // a 4:2:0 row of 320 pixels is 480 bytes
    const int height = rows + rows % 2;
    const std::string input = sample_stream(format, 320, height, 3, 11);
    const size_t frame_bytes = sample_frame_bytes(format, 320, height);
    const size_t before_frame_1 = input.find("FRAME Ip");
    struct CASE {
        bool hard_link;
        int status;
        const char* errors;
    };
    const CASE cases[] = {
        {false, 0, ""},
        {true, 1, "varnel: the preview 'prev.png' would overwrite the input\n"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.hard_link ? "a hard link to the input" : "a symbolic link to the input");
        SCRATCH_DIRECTORY scratch;
        const auto in = scratch.write("in.y4m", input);
        const auto preview = scratch.path / "prev.png";
        ASSERT_EQ(mkfifo((scratch.path / "out.fifo").c_str(), 0600), 0);
        const pid_t varnel =
            start_varnel(scratch, "--preview 1:prev.png in.y4m - >out.fifo 2>errors");
        const int out = open((scratch.path / "out.fifo").c_str(), O_RDONLY);
        ASSERT_GE(out, 0);
        ASSERT_GT(frame_bytes, size_t(fcntl(out, F_GETPIPE_SZ)));
        EXPECT_EQ(read_bytes(out, before_frame_1), input.substr(0, before_frame_1));
        if (c.hard_link) {
            std::filesystem::create_hard_link(in, preview);
        } else {
            std::filesystem::create_symlink("in.y4m", preview);
        }
        read_bytes(out, input.size());
        close(out);
        int status = 0;
        ASSERT_EQ(waitpid(varnel, &status, 0), varnel);

        EXPECT_EQ(exit_status(status), c.status);
        EXPECT_EQ(read_file(scratch.path / "errors"), c.errors);
        EXPECT_TRUE(read_file(in) == input);
        EXPECT_FALSE(std::filesystem::is_symlink(preview));
        if (c.hard_link) {
            EXPECT_TRUE(std::filesystem::equivalent(in, preview));
        } else {
            EXPECT_GT(decode_png(preview.string()).width, 0);
        }
        // Nothing of the picture is left beside it.
        EXPECT_EQ(names_in(scratch.path),
                  (std::vector<std::string>{"errors", "in.y4m", "out.fifo", "prev.png"}));
    }
}

}  // namespace
