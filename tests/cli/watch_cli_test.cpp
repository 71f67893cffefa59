// --stats, --preview and the progress line of the built varnel, run as a user
// runs it.
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "cli/preview.h"
#include "tests/cli/pseudo_terminal.h"
#include "tests/cli/run_varnel.h"

namespace {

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
    struct CASE {
        const char* options;
        const char* errors;
    };
    const CASE cases[] = {
        {"--ratio 50 --stats",
         "frame 0: Y 2 -> 1, Cb 1 -> 1, Cr 2 -> 2, held 0.0%\n"
         "frame 1: Y 3 -> 2, Cb 1 -> 1, Cr 2 -> 2, held 75.0%\n"
         "2 frames, distinct values per frame on average: Y 2.5 -> 1.5, Cb 1.0 -> 1.0, "
         "Cr 2.0 -> 2.0, held 37.5%\n"},
        {"--ratio 50 --stats --no-time-axis",
         "frame 0: Y 2 -> 1, Cb 1 -> 1, Cr 2 -> 2\n"
         "frame 1: Y 3 -> 2, Cb 1 -> 1, Cr 2 -> 2\n"
         "2 frames, distinct values per frame on average: Y 2.5 -> 1.5, Cb 1.0 -> 1.0, "
         "Cr 2.0 -> 2.0\n"},
        {"--ratio 50", ""},  // from a regular file, and no terminal: no progress either
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.options);
        SCRATCH_DIRECTORY scratch;
        const VARNEL_RUN run = run_varnel(scratch, std::string(c.options) + " - -", INPUT);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(run.output.substr(run.output.size() - LAST_FRAME_OUT.size()), LAST_FRAME_OUT);
    }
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

struct DECODED_PNG {
    int width = 0;
    int height = 0;
    std::vector<RGB> pixels;
};

DECODED_PNG decode_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    DECODED_PNG d;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return d;
    image.format = PNG_FORMAT_RGB;
    d.pixels.resize(PNG_IMAGE_SIZE(image) / sizeof(RGB));
    if (!png_image_finish_read(&image, nullptr, d.pixels.data(), 0, nullptr)) return {};
    d.width = int(image.width);
    d.height = int(image.height);
    return d;
}

bool same(RGB a, RGB b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

TEST(VarnelWatch, PreviewShowsTheChosenFrameBeforeAndAfter) {
    SCRATCH_DIRECTORY scratch;
    const VARNEL_RUN run = run_varnel(scratch, "--ratio 50 --preview 1:frame1.png - -", INPUT);
    ASSERT_EQ(run.status, 0) << run.errors;
    const DECODED_PNG picture = decode_png((scratch.path / "frame1.png").string());
    // Two columns of a histogram's width; a one-row panel over three histograms.
    ASSERT_EQ(picture.width, 3 * 8 + 2 * 512);
    ASSERT_EQ(picture.height, 5 * 8 + 1 + 3 * 64);
    const int after_left = 8 + 512 + 8;
    const auto at = [&](int x) { return picture.pixels[size_t(8) * picture.width + x]; };
    // Pixel 1 of frame 1 is Y 101 as read and 100 as written.
    EXPECT_TRUE(same(at(8 + 1), rgb_from_ycbcr(101, 128, 128, 8)));
    EXPECT_TRUE(same(at(after_left + 1), rgb_from_ycbcr(100, 128, 128, 8)));
    EXPECT_TRUE(same(at(8 + 3), rgb_from_ycbcr(150, 128, 140, 8)));
    EXPECT_TRUE(same(at(after_left + 3), rgb_from_ycbcr(150, 128, 140, 8)));
}

TEST(VarnelWatch, PreviewMistakes) {
    struct CASE {
        const char* options;
        int status;
        const char* error;
        int frames_written;  // -1: not even the header
    };
    const CASE cases[] = {
        {"--preview 1", 2, "varnel: --preview: '1' is not FRAME:FILE.png\n", -1},
        {"--preview :p.png", 2, "varnel: --preview: ':p.png' is not FRAME:FILE.png\n", -1},
        {"--preview -1:p.png", 2, "varnel: --preview: '-1:p.png' is not FRAME:FILE.png\n", -1},
        {"--preview 2:", 2, "varnel: --preview: '2:' is not FRAME:FILE.png\n", -1},
        {"--preview 2:p.png", 1,
         "varnel: no preview: the stream has no frame 2 (frames are numbered from 0)\n", 2},
        {"--preview 1:missing/p.png", 1,
         "varnel: cannot write the preview 'missing/p.png': No such file or directory\n", 1},
    };
    SCRATCH_DIRECTORY scratch;
    const VARNEL_RUN plain = run_varnel(scratch, "- -", INPUT);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.options);
        const VARNEL_RUN run = run_varnel(scratch, std::string(c.options) + " - -", INPUT);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.errors, c.error);
        // Whatever is written is whole frames of the stream the plain run writes.
        const size_t frame_bytes = 6 + 12;
        const std::string written =
            c.frames_written < 0
                ? ""
                : plain.output.substr(0, HEADER.size() + c.frames_written * frame_bytes);
        EXPECT_EQ(run.output, written);
    }
}

}  // namespace
