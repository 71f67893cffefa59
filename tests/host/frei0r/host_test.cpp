// The module loaded by ffmpeg, melt and GStreamer: what each host writes must
// equal, byte for byte, what the test computes by running the frames the host
// hands a plug-in through the adapter with the times it gives them. A probe
// plug-in, run in the module's place in the same graph, reports both.
//
// ffmpeg 5.1 loses the times of the frames whose rows it copies for its
// frei0r filter; which widths, the CPU's vector size and the decoder decide.
// The clips cover a width that keeps its times on every CPU (a multiple of
// 64), a cropped RGBA source that loses them on every CPU, and a decoded
// 720-wide file that loses them on CPUs with wide vectors: each must be
// held, whichever times the host gave. Widths that are not multiples of 16
// come out skewed from ffmpeg, for every frei0r plug-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "host/frei0r/frame_clock.h"
#include "tests/host/frei0r/adapter_run.h"
#include "tests/host/frei0r/host_runs.h"
#include "tests/support/busy_cores.h"

namespace {

using namespace varnel::frei0r;

constexpr int WIDTH = 320, HEIGHT = 45, FRAMES = 24;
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

std::string size_of(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// The frames of `raw` as FFV1 in src.`container` (nut: times in frames; mkv:
// whole milliseconds), at `rate`.
std::string encode_clip(const std::string& container, RATE rate, int width = WIDTH,
                        int height = HEIGHT, const std::string& raw = "clip.rgba") {
    return "ffmpeg -nostdin -v error -f rawvideo -pix_fmt rgba -s " + size_of(width, height) +
           " -r " + rate.text() + " -i " + raw + " -c:v ffv1 -pix_fmt bgra -y src." + container +
           "\n";
}

// A melt profile of the frames' size and rate; melt fails on a profile
// without a description.
std::string melt_profile(int width, int height, RATE rate) {
    const std::string w = std::to_string(width), h = std::to_string(height);
    return "description=clip\nframe_rate_num=" + std::to_string(rate.num) +
           "\nframe_rate_den=" + std::to_string(rate.den) + "\nwidth=" + w + "\nheight=" + h +
           "\nprogressive=1\nsample_aspect_num=1\nsample_aspect_den=1\ndisplay_aspect_num=" + w +
           "\ndisplay_aspect_den=" + h + "\ncolorspace=601\n";
}

// melt rendering src.mkv through `filter` into out.rgba, in the folder's profile.
std::string melt_render(const std::string& filter) {
    return "rm -f out.rgba\ntimeout " + std::to_string(MELT_SECONDS) +
           " melt -quiet -profile profile src.mkv -filter " + filter +
           " -consumer avformat:out.rgba f=rawvideo pix_fmt=rgba an=1 real_time=-1\n";
}

// The frames a host handed a plug-in, and their times.
struct HANDED {
    int width = 0, height = 0;
    std::vector<double> times;
    std::string frames;
    int count() const { return int(times.size()); }
};

// What the host gave, for a failure's message.
std::string describe(const HANDED& handed) {
    std::ostringstream out;
    out.precision(17);
    out << handed.count() << " frames of " << size_of(handed.width, handed.height)
        << " at the times";
    for (int k = 0; k < std::min(handed.count(), 6); ++k)
        out << " " << handed.times[size_t(k)];
    if (handed.count() > 6) out << " ...";
    return out.str();
}

// Empty when `got` is `expected`, frame by frame; else the frames that differ
// and what the host gave.
std::string difference(const std::string& got, const std::string& expected, const HANDED& handed) {
    const size_t bytes = size_t(handed.width) * handed.height * 4;
    std::string differing;
    for (size_t k = 0; (k + 1) * bytes <= std::min(got.size(), expected.size()); ++k) {
        if (got.compare(k * bytes, bytes, expected, k * bytes, bytes) != 0)
            differing += " " + std::to_string(k);
    }
    if (differing.empty() && got.size() == expected.size()) return "";
    return "frames that differ:" + differing + " (wrote " + std::to_string(got.size() / bytes) +
           ", expected " + std::to_string(expected.size() / bytes) + "); the host gave " +
           describe(handed);
}

// Empty when, from frame `first` to frame `last`, most of each frame repeats
// the one before where the frames handed over nearly all change; else which
// did not.
std::string unheld_frames(const std::string& out, const HANDED& handed, int first = 1,
                          int last = 5) {
    const int w = handed.width, h = handed.height;
    const int64_t n = int64_t(w) * h;
    if (handed.count() <= last) return "only " + describe(handed);
    std::string unheld;
    for (int k = first; k <= last; ++k) {
        const int64_t moving =
            n - same_pixels(frame_of(handed.frames, w, h, k - 1), frame_of(handed.frames, w, h, k));
        const int64_t held = same_pixels(frame_of(out, w, h, k - 1), frame_of(out, w, h, k));
        if (moving < n * 9 / 10 || held < n / 2) {
            unheld += " frame " + std::to_string(k) + " (" + std::to_string(held) + " of " +
                      std::to_string(n) + " pixels held, " + std::to_string(moving) + " moving)";
        }
    }
    return unheld.empty() ? "" : "not held:" + unheld + "; the host gave " + describe(handed);
}

// ffmpeg's graph with the probe in the module's place: the module's own
// parameters go, the timeline's `enable` stays.
std::string with_probe(const std::string& filters) {
    const size_t start = filters.find("frei0r=");
    const size_t end =
        std::min({filters.find(',', start), filters.find(":enable=", start), filters.size()});
    return filters.substr(0, start) + "frei0r=timeprobe" + filters.substr(end);
}

class RealHosts : public testing::Test {
  protected:
    void SetUp() override {
        if (VARNEL_SANITIZED) GTEST_SKIP() << "the hosts cannot load a module built with ASan";
        folder.write("clip.rgba", clip());
    }

    // Runs `script(filter)` with the probe as the filter, then with the
    // module; the probe's report lands in `handed`.
    template <class SCRIPT>
    std::string run_twice(const std::string& probe, const std::string& module, int width,
                          int height, SCRIPT script) {
        std::filesystem::remove(folder.path / "times");
        std::filesystem::remove(folder.path / "frames");
        const std::string probed = script(probe);
        if (!probed.empty()) return "with the probe: " + probed;
        handed = {width, height, {}, read_file(folder.path / "frames")};
        std::istringstream times(read_file(folder.path / "times"));
        for (double t; times >> t;)
            handed.times.push_back(t);
        return script(module);
    }

    // Runs ffmpeg's filter graph `filters` over `input` (the arguments
    // before -vf), the frames reaching the module `width` x `height`.
    std::string ffmpeg_on(const std::string& setup, const std::string& input,
                          const std::string& filters, int width = WIDTH, int height = HEIGHT) {
        return run_twice(with_probe(filters), filters, width, height, [&](const std::string& f) {
            return failure_of(run_hosts(
                folder, setup + "ffmpeg -nostdin -v error " + input + " -vf \"" + f +
                            "\" -fps_mode passthrough -f rawvideo -pix_fmt rgba -y out.rgba\n"));
        });
    }

    // The same over the clip as FFV1 in `container`.
    std::string ffmpeg(const std::string& filters, const std::string& container = "nut",
                       RATE rate = PAL) {
        return ffmpeg_on(encode_clip(container, rate), "-i src." + container, filters);
    }

    // Runs melt with the filter and `arguments` over the clip, in a profile
    // of the clip's size and rate.
    std::string melt(const std::string& arguments, RATE rate = PAL) {
        folder.write("profile", melt_profile(WIDTH, HEIGHT, rate));
        return run_twice("frei0r.timeprobe", "frei0r.varnel " + arguments, WIDTH, HEIGHT,
                         [&](const std::string& filter) {
                             return run_melt(encode_clip("mkv", rate) + melt_render(filter));
                         });
    }

    // Empty when the script's melt rendered something and ended well. With
    // many at once on the machine, melt now and then never starts its
    // render, whatever the filter (a frei0r filter without threads too): it
    // ends at once with success, or waits until the timeout, with nothing
    // written. Such a start alone gets another go; a crash, another failure,
    // or a render that wrote anything count as they come.
    std::string run_melt(const std::string& script) {
        HOST_RUN run;
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::filesystem::remove(folder.path / "times");
            std::filesystem::remove(folder.path / "frames");
            run = run_hosts(folder, script);
            const bool rendered = !output().empty();
            if (run.status == 0 && rendered) return "";
            if (rendered || (run.status != 0 && run.status != TIMED_OUT)) return failure_of(run);
        }
        return "melt rendered nothing three times; last " + failure_of(run);
    }

    // Runs GStreamer's frei0r element with `properties` over the raw clip.
    std::string gstreamer(const std::string& properties) {
        return run_twice(
            "frei0r-filter-timeprobe", "frei0r-filter-varnel " + properties, WIDTH, HEIGHT,
            [&](const std::string& element) {
                return failure_of(run_hosts(
                    folder, "gst-launch-1.0 -q filesrc location=clip.rgba ! rawvideoparse width=" +
                                std::to_string(WIDTH) + " height=" + std::to_string(HEIGHT) +
                                " format=rgba framerate=25/1 ! " + element +
                                " ! filesink location=out.rgba\n"));
            });
    }

    std::string output() const { return read_file(folder.path / "out.rgba"); }

    // Empty when the output is what the adapter makes of the frames handed
    // over, with `parameters`.
    std::string as_adapter(const std::vector<PARAMETER_SETTING>& parameters = {}) const {
        return difference(output(), adapted(parameters), handed);
    }
    std::string adapted(const std::vector<PARAMETER_SETTING>& parameters = {}) const {
        return run_adapter(handed.width, handed.height, handed.frames, handed.times, parameters);
    }

    SCRATCH_DIRECTORY folder;
    HANDED handed;
};

// melt hands the filter its last frame again a few times past the end, and
// writes none of those: what it wrote must be every frame of the clip, each
// as the adapter makes it.
void expect_melt_wrote(const std::string& written, const std::string& expected,
                       const HANDED& handed) {
    EXPECT_EQ(written.size(), size_t(FRAMES) * FRAME_BYTES);
    EXPECT_EQ(difference(written, expected.substr(0, written.size()), handed), "");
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
        EXPECT_NE(adapted(c.parameters), handed.frames);
        EXPECT_EQ(as_adapter(c.parameters), "");
    }
}

// The other hosts' numbers are outside frei0r's 0-1: clamped, and told.
TEST_F(RealHosts, FfmpegTellsOfSettingsInTheOtherHostsUnits) {
    const HOST_RUN run = run_hosts(folder, encode_clip("nut", PAL) +
                                               "ffmpeg -nostdin -v error -i src.nut -vf "
                                               "frei0r=varnel:50\\|80\\|50\\|30\\|y -f null -\n");
    ASSERT_EQ(failure_of(run), "");
    for (const char* note : {"varnel: luma 50 is outside 0-1; the threshold 50 is 0.196",
                             "varnel: cb 80 is outside 0-1; the threshold 80 is 0.314",
                             "varnel: ratio 30 is outside 0-1; the ratio 30 is 0.3"}) {
        EXPECT_NE(run.errors.find(note), std::string::npos) << run.errors;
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
        const std::string expected = adapted(c.parameters);
        EXPECT_NE(expected.substr(0, FRAME_BYTES * 4), clip().substr(0, FRAME_BYTES * 4));
        expect_melt_wrote(output(), expected, handed);
    }
}

// Frames of several bands start the module's workers, which each host must
// survive as it calls and unloads the module (MLT without f0r_deinit): on a
// machine whose every core is busy, each of several renders on threads ends
// cleanly and writes every frame as one thread does, in every host.
TEST_F(RealHosts, EveryHostRendersFramesOfSeveralBandsOnThreadsAsOnOne) {
    constexpr int LARGE_WIDTH = 640, LARGE_HEIGHT = 360, LARGE_FRAMES = 12;
    const std::string large =
        gradient_frames(LARGE_WIDTH, LARGE_HEIGHT, LARGE_FRAMES, 11, 3, false);
    folder.write("large.rgba", large);
    folder.write("profile", melt_profile(LARGE_WIDTH, LARGE_HEIGHT, PAL));
    ASSERT_EQ(failure_of(run_hosts(
                  folder, encode_clip("mkv", PAL, LARGE_WIDTH, LARGE_HEIGHT, "large.rgba"))),
              "");
    const std::string size = size_of(LARGE_WIDTH, LARGE_HEIGHT);
    const struct {
        const char* host;
        std::string command;
    } hosts[] = {
        {"ffmpeg", "ffmpeg -nostdin -v error -f rawvideo -pix_fmt rgba -s " + size +
                       " -r 25 -i large.rgba -vf frei0r=varnel -f rawvideo -pix_fmt rgba -y "
                       "out.rgba\n"},
        {"melt", melt_render("frei0r.varnel")},
        {"GStreamer", "gst-launch-1.0 -q filesrc location=large.rgba ! rawvideoparse width=" +
                          std::to_string(LARGE_WIDTH) + " height=" + std::to_string(LARGE_HEIGHT) +
                          " format=rgba framerate=25/1 ! frei0r-filter-varnel ! filesink "
                          "location=out.rgba\n"},
    };
    const BUSY_CORES busy;
    for (const auto& h : hosts) {
        SCOPED_TRACE(h.host);
        const auto render = [&](int threads) {
            const std::string script =
                "export VARNEL_THREADS=" + std::to_string(threads) + "\n" + h.command;
            return std::string(h.host) == "melt" ? run_melt(script)
                                                 : failure_of(run_hosts(folder, script));
        };
        ASSERT_EQ(render(1), "");
        const std::string one = output();
        ASSERT_EQ(one.size(), large.size());
        ASSERT_FALSE(one == large) << "the filter changed nothing";
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(render(4), "") << "render " << k;
            EXPECT_TRUE(output() == one) << "render " << k;
        }
    }
}

TEST_F(RealHosts, GstreamerWithPropertiesMatchesTheAdapter) {
    const SETTINGS_CASE cases[] = {
        {"", {}},
        {"luma=0.2 cb=0.3 cr=0.2 ratio=0.5 time-axis=true", GIVEN},
        {"luma=0.9 cb=0.05 time-axis=false", {{0, 0.9}, {1, 0.05}, {4, 0}}},
    };
    for (const SETTINGS_CASE& c : cases) {
        SCOPED_TRACE(c.host_syntax);
        ASSERT_EQ(gstreamer(c.host_syntax), "");
        EXPECT_EQ(handed.frames, clip());
        EXPECT_NE(adapted(c.parameters), clip());
        EXPECT_EQ(as_adapter(c.parameters), "");
    }
}

// GStreamer refuses a value outside a property's range itself, with a
// warning, and keeps the default.
TEST_F(RealHosts, GstreamerKeepsTheDefaultForAValueOutOfRange) {
    ASSERT_EQ(gstreamer("luma=50"), "");
    EXPECT_EQ(as_adapter(), "");
    const HOST_RUN run = run_hosts(folder,
                                   "gst-launch-1.0 -q videotestsrc num-buffers=1 ! "
                                   "video/x-raw,format=RGBA,width=16,height=8 ! "
                                   "frei0r-filter-varnel luma=50 ! fakesink\n");
    EXPECT_NE(run.errors.find("out of range"), std::string::npos) << run.errors;
}

TEST_F(RealHosts, ThresholdsOfZeroLeaveEveryFrameInEveryHost) {
    ASSERT_EQ(ffmpeg("frei0r=varnel:0|0|0"), "");
    EXPECT_TRUE(output() == clip());
    ASSERT_EQ(melt("luma=0 cb=0 cr=0"), "");
    EXPECT_TRUE(output() == clip());
    ASSERT_EQ(gstreamer("luma=0 cb=0 cr=0"), "");
    EXPECT_TRUE(output() == clip());
}

TEST_F(RealHosts, NearlyEqualFramesInARowAreHeldInEveryHost) {
    ASSERT_EQ(ffmpeg("frei0r=varnel"), "");
    EXPECT_EQ(as_adapter(), "");
    EXPECT_EQ(unheld_frames(output(), handed), "");
    ASSERT_EQ(melt(""), "");
    EXPECT_EQ(unheld_frames(output(), handed), "");
    ASSERT_EQ(gstreamer(""), "");
    EXPECT_EQ(as_adapter(), "");
    EXPECT_EQ(unheld_frames(output(), handed), "");
}

// Sources whose times ffmpeg loses, on every CPU (RGBA narrowed by crop) or
// on those with wide vectors (a decoded 720-wide file), are held all the
// same: the frames are taken in the order they come.
TEST_F(RealHosts, FfmpegHoldsFramesWhoseTimesItLoses) {
    constexpr int WIDE = 1920, NARROW = 720, ROWS = 48;
    const std::string wide = gradient_frames(WIDE, ROWS, FRAMES, 9, 3, false);
    folder.write("wide.rgba", wide);
    const std::string raw_wide = "-f rawvideo -pix_fmt rgba -s " + size_of(WIDE, ROWS) + " -r 25 ";
    const std::string crop = "crop=" + std::to_string(NARROW) + ":" + std::to_string(ROWS) + ":0:0";
    const struct {
        const char* source;
        std::string setup, input, filters;
    } cases[] = {
        {"1920-wide RGBA cropped to 720", "", raw_wide + "-i wide.rgba", crop + ",frei0r=varnel"},
        // Lossless, so that the noise the hold steadies survives.
        {"720-wide H.264 in MP4",
         "ffmpeg -nostdin -v error " + raw_wide + "-i wide.rgba -vf " + crop +
             " -c:v libx264 -qp 0 -pix_fmt yuv420p -y src.mp4\n",
         "-i src.mp4", "frei0r=varnel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        ASSERT_EQ(ffmpeg_on(c.setup, c.input, c.filters, NARROW, ROWS), "");
        EXPECT_EQ(as_adapter(), "");
        EXPECT_EQ(unheld_frames(output(), handed), "");
    }
}

// A variable-frame-rate source may start with a short advance (here 20 ms,
// then steady 40 ms): the steady advances become the step, and all but the
// first few frames are held.
TEST_F(RealHosts, FfmpegHoldsAStreamWhoseFirstAdvanceIsShort) {
    ASSERT_EQ(ffmpeg("settb=1/1000,setpts=if(eq(N\\,0)\\,0\\,N*40-20),frei0r=varnel"), "");
    EXPECT_EQ(as_adapter(), "");
    EXPECT_EQ(unheld_frames(output(), handed, 5, FRAMES - 1), "");
    if (usable_time(handed.times[0])) {
        EXPECT_EQ(handed.times[1] - handed.times[0], 20) << describe(handed);
    }
}

// Frames 8 to 10 never reach the filter, dropped by select or passed by
// enable=. With the host's times, the frame after them comes out as a fresh
// instance makes it; when the host lost the times, nothing shows the gap and
// it is held across.
TEST_F(RealHosts, FramesDroppedBeforeTheFilterLeaveAGapWhereTheTimesShowIt) {
    ASSERT_EQ(ffmpeg("select='not(between(n,8,10))',frei0r=varnel"), "");
    ASSERT_EQ(handed.count(), FRAMES - 3) << describe(handed);
    EXPECT_EQ(as_adapter(), "");
    const bool times_kept = usable_time(handed.times[0]);
    const std::string fresh = run_adapter(WIDTH, HEIGHT, frame_of(handed.frames, WIDTH, HEIGHT, 8),
                                          {handed.times[8]}, {});
    EXPECT_EQ(frame_of(output(), WIDTH, HEIGHT, 8) == fresh, times_kept) << describe(handed);

    ASSERT_EQ(ffmpeg("frei0r=varnel:enable='not(between(n,8,10))'"), "");
    ASSERT_EQ(handed.count(), FRAMES - 3) << describe(handed);
    std::string expected = adapted();
    expected.insert(8 * FRAME_BYTES, clip().substr(8 * FRAME_BYTES, 3 * FRAME_BYTES));
    EXPECT_EQ(difference(output(), expected, handed), "");
    EXPECT_EQ(frame_of(output(), WIDTH, HEIGHT, 11) == fresh, times_kept) << describe(handed);
}

// Each host's times at the usual rates, exact or in whole milliseconds, give
// the holds of evenly spaced times.
class FrameRates : public RealHosts, public testing::WithParamInterface<RATE> {};

TEST_P(FrameRates, TheTimeAxisFollowsEachHostsTimes) {
    const RATE rate = GetParam();
    for (const char* container : {"nut", "mkv"}) {
        SCOPED_TRACE(container);
        ASSERT_EQ(ffmpeg("frei0r=varnel", container, rate), "");
        EXPECT_EQ(as_adapter(), "");
        EXPECT_EQ(unheld_frames(output(), handed), "");
    }
    ASSERT_EQ(melt("", rate), "");
    expect_melt_wrote(output(), adapted(), handed);
    EXPECT_EQ(unheld_frames(output(), handed), "");
}

INSTANTIATE_TEST_SUITE_P(Common, FrameRates,
                         testing::Values(RATE{24000, 1001}, RATE{25, 1}, RATE{30000, 1001},
                                         RATE{60, 1}),
                         [](const testing::TestParamInfo<RATE>& info) {
                             return std::to_string(info.param.num) + "_" +
                                    std::to_string(info.param.den);
                         });

}  // namespace
