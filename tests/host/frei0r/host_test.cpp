// The module loaded by ffmpeg and by melt over lossless RGBA clips: what each
// host writes must equal, byte for byte, what the test computes by running
// the same frames through the adapter with the times the host gives.
//
// ffmpeg 5.1 hands a frei0r plug-in its frame without the row stride, so
// every frei0r plug-in's output is skewed at widths that are not multiples of
// 16: the clips are 160 wide, and odd in height.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/frei0r/adapter_run.h"
#include "tests/host/frei0r/host_runs.h"

namespace {

constexpr int WIDTH = 160, HEIGHT = 45, FRAMES = 24;
constexpr size_t FRAME_BYTES = size_t(WIDTH) * HEIGHT * 4;

// Noise over drifting gradients, with transparent and half-transparent
// columns; the noise is light, so that the default thresholds hold most of
// each frame.
const std::string& clip() {
    static const std::string frames = gradient_frames(WIDTH, HEIGHT, FRAMES, 7, 3, true);
    return frames;
}

struct RATE {
    int num, den;
    std::string text() const { return std::to_string(num) + "/" + std::to_string(den); }
    friend void PrintTo(RATE rate, std::ostream* out) { *out << rate.text(); }
};

constexpr RATE PAL = {25, 1};

// A render here takes well under a second.
constexpr int MELT_SECONDS = 30;
constexpr int TIMED_OUT = 124;  // timeout's exit status

// The clip as FFV1 in `container` (nut: times in frames; mkv: whole
// milliseconds), at `rate`.
std::string encode_clip(const std::string& container, RATE rate) {
    return "ffmpeg -nostdin -v error -f rawvideo -pix_fmt rgba -s " + std::to_string(WIDTH) + "x" +
           std::to_string(HEIGHT) + " -r " + rate.text() +
           " -i clip.rgba -c:v ffv1 -pix_fmt bgra -y src." + container + "\n";
}

// Host frame k's time: ffmpeg gives milliseconds, MLT seconds.
std::vector<double> times(const std::vector<int>& frames, RATE rate, double per_second) {
    std::vector<double> t;
    for (int k : frames)
        t.push_back(k * per_second * rate.den / rate.num);
    return t;
}

std::vector<int> all_frames() {
    std::vector<int> frames;
    for (int k = 0; k < FRAMES; ++k)
        frames.push_back(k);
    return frames;
}

std::string frames_of(const std::vector<int>& frames) {
    std::string bytes;
    for (int k : frames)
        bytes += frame_of(clip(), WIDTH, HEIGHT, k);
    return bytes;
}

class RealHosts : public testing::Test {
  protected:
    void SetUp() override {
        if (VARNEL_SANITIZED) GTEST_SKIP() << "the hosts cannot load a module built with ASan";
        folder.write("clip.rgba", clip());
    }
    // Runs ffmpeg's filter graph `filters` over the clip in `container`.
    std::string ffmpeg(const std::string& filters, const std::string& container = "nut",
                       RATE rate = PAL) {
        return failure_of(run_hosts(
            folder, encode_clip(container, rate) + "ffmpeg -nostdin -v error -i src." + container +
                        " -vf \"" + filters +
                        "\" -fps_mode passthrough -f rawvideo -pix_fmt rgba -y out.rgba\n"));
    }
    // Runs melt with the filter and `arguments` over the clip, in a profile
    // of the clip's size and rate.
    std::string melt(const std::string& arguments, RATE rate = PAL) {
        // melt fails on a profile without a description.
        const std::string profile =
            "description=clip\nframe_rate_num=" + std::to_string(rate.num) +
            "\nframe_rate_den=" + std::to_string(rate.den) + "\nwidth=" + std::to_string(WIDTH) +
            "\nheight=" + std::to_string(HEIGHT) +
            "\nprogressive=1\nsample_aspect_num=1\nsample_aspect_den=1\n"
            "display_aspect_num=" +
            std::to_string(WIDTH) + "\ndisplay_aspect_den=" + std::to_string(HEIGHT) +
            "\ncolorspace=601\n";
        folder.write("profile", profile);
        const std::string script =
            encode_clip("mkv", rate) + "rm -f out.rgba\n" + "timeout " +
            std::to_string(MELT_SECONDS) +
            " melt -quiet -profile profile src.mkv -filter frei0r.varnel " + arguments +
            " -consumer avformat:out.rgba f=rawvideo pix_fmt=rgba an=1 real_time=-1\n";
        // On a busy machine melt now and then renders nothing, exiting with
        // success or never: that is melt's, and it is given another go.
        HOST_RUN run;
        for (int attempt = 0; attempt < 3; ++attempt) {
            run = run_hosts(folder, script);
            if (run.status != 0 && run.status != TIMED_OUT) return failure_of(run);
            if (run.status == 0 && !output().empty()) return "";
        }
        return "melt rendered nothing three times; last " + failure_of(run);
    }
    std::string output() const { return read_file(folder.path / "out.rgba"); }
    SCRATCH_DIRECTORY folder;
};

// melt leaves out the last frame of some renders: what it wrote must be
// nearly all of the clip and agree with the adapter.
void expect_melt_wrote(const std::string& written, const std::string& expected) {
    EXPECT_GE(written.size(), expected.size() - FRAME_BYTES);
    EXPECT_EQ(written.size() % FRAME_BYTES, 0u);
    EXPECT_TRUE(written == expected.substr(0, written.size()));
}

struct SETTINGS_CASE {
    const char* host_syntax;
    std::vector<PARAMETER_SETTING> parameters;
};

const std::vector<PARAMETER_SETTING> GIVEN = {{0, 0.2}, {1, 0.3}, {2, 0.2}, {3, 0.5}, {4, 1}};

TEST_F(RealHosts, FfmpegWithSettingsInItsSyntaxMatchesTheAdapter) {
    const SETTINGS_CASE cases[] = {
        {"frei0r=varnel", {}},
        {"frei0r=varnel:0.2|0.3|0.2|0.5|y", GIVEN},
        {"frei0r=varnel:0.2|0.3|0.2|0.5|n", {{0, 0.2}, {1, 0.3}, {2, 0.2}, {3, 0.5}, {4, 0}}},
        {"frei0r=filter_name=varnel:filter_params=0.9|0.05", {{0, 0.9}, {1, 0.05}}},
    };
    for (const SETTINGS_CASE& c : cases) {
        SCOPED_TRACE(c.host_syntax);
        ASSERT_EQ(ffmpeg(c.host_syntax), "");
        const std::string expected =
            run_adapter(WIDTH, HEIGHT, clip(), times(all_frames(), PAL, 1000), c.parameters);
        EXPECT_NE(expected, clip());
        EXPECT_EQ(output().size(), clip().size());
        EXPECT_TRUE(output() == expected);
    }
}

TEST_F(RealHosts, MeltWithSettingsByNameOrIndexMatchesTheAdapter) {
    const SETTINGS_CASE cases[] = {
        {"", {}},
        {"luma=0.2 cb=0.3 cr=0.2 ratio=0.5 time_axis=1", GIVEN},
        {"0=0.9 1=0.05 4=0", {{0, 0.9}, {1, 0.05}, {4, 0}}},
    };
    for (const SETTINGS_CASE& c : cases) {
        SCOPED_TRACE(c.host_syntax);
        ASSERT_EQ(melt(c.host_syntax), "");
        const std::string expected =
            run_adapter(WIDTH, HEIGHT, clip(), times(all_frames(), PAL, 1), c.parameters);
        EXPECT_NE(expected, clip());
        expect_melt_wrote(output(), expected);
    }
}

TEST_F(RealHosts, ThresholdsOfZeroLeaveEveryFrameInBothHosts) {
    ASSERT_EQ(ffmpeg("frei0r=varnel:0|0|0"), "");
    EXPECT_TRUE(output() == clip());
    ASSERT_EQ(melt("luma=0 cb=0 cr=0"), "");
    expect_melt_wrote(output(), clip());
}

// From the third frame on (the second shows the step), most of each frame
// repeats the one before, where the clip's own pixels nearly all change.
void expect_held(const std::string& out) {
    ASSERT_GE(out.size(), 6 * FRAME_BYTES);
    for (int k = 2; k < 6; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const int64_t n = int64_t(WIDTH) * HEIGHT;
        EXPECT_LT(
            same_pixels(frame_of(clip(), WIDTH, HEIGHT, k - 1), frame_of(clip(), WIDTH, HEIGHT, k)),
            n / 10);
        EXPECT_GT(same_pixels(frame_of(out, WIDTH, HEIGHT, k - 1), frame_of(out, WIDTH, HEIGHT, k)),
                  n / 2);
    }
}

TEST_F(RealHosts, NearlyEqualFramesInARowAreHeldInBothHosts) {
    ASSERT_EQ(ffmpeg("frei0r=varnel"), "");
    expect_held(output());
    ASSERT_EQ(melt(""), "");
    expect_held(output());
}

// Frames 8 to 10 never reach the filter, dropped by select or passed by
// enable=; the frame after them comes out as a fresh instance makes it.
TEST_F(RealHosts, FramesDroppedBeforeTheFilterLeaveAGap) {
    std::vector<int> kept;
    for (int k = 0; k < FRAMES; ++k) {
        if (k < 8 || k > 10) kept.push_back(k);
    }
    const std::string filtered =
        run_adapter(WIDTH, HEIGHT, frames_of(kept), times(kept, PAL, 1000), {});
    const std::string fresh =
        run_adapter(WIDTH, HEIGHT, frame_of(clip(), WIDTH, HEIGHT, 11), times({11}, PAL, 1000), {});

    ASSERT_EQ(ffmpeg("select='not(between(n,8,10))',frei0r=varnel"), "");
    EXPECT_TRUE(output() == filtered);
    EXPECT_TRUE(frame_of(output(), WIDTH, HEIGHT, 8) == fresh);

    ASSERT_EQ(ffmpeg("frei0r=varnel:enable='not(between(n,8,10))'"), "");
    std::string expected = filtered;
    expected.insert(8 * FRAME_BYTES, frames_of({8, 9, 10}));  // passed as they came
    EXPECT_TRUE(output() == expected);
    EXPECT_TRUE(frame_of(output(), WIDTH, HEIGHT, 11) == fresh);
}

// Each host's times at the usual rates, exact or in whole milliseconds,
// give the holds of evenly spaced times.
class FrameRates : public RealHosts, public testing::WithParamInterface<RATE> {};

TEST_P(FrameRates, TheTimeAxisFollowsEachHostsTimes) {
    const RATE rate = GetParam();
    for (const char* container : {"nut", "mkv"}) {
        SCOPED_TRACE(container);
        ASSERT_EQ(ffmpeg("frei0r=varnel", container, rate), "");
        EXPECT_TRUE(output() ==
                    run_adapter(WIDTH, HEIGHT, clip(), times(all_frames(), rate, 1000), {}));
    }
    ASSERT_EQ(melt("", rate), "");
    expect_melt_wrote(output(),
                      run_adapter(WIDTH, HEIGHT, clip(), times(all_frames(), rate, 1), {}));
}

INSTANTIATE_TEST_SUITE_P(Common, FrameRates,
                         testing::Values(RATE{24000, 1001}, RATE{25, 1}, RATE{30000, 1001},
                                         RATE{60, 1}),
                         [](const testing::TestParamInfo<RATE>& info) {
                             return std::to_string(info.param.num) + "_" +
                                    std::to_string(info.param.den);
                         });

}  // namespace
