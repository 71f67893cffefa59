// Sequences of host times and the frames they hold: 'H' where a frame is
// held against the one before, '-' where it starts afresh.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/frei0r/frame_clock.h"

namespace {

using namespace varnel::frei0r;

struct CASE {
    const char* name;
    std::vector<double> times;
    const char* holds;
};

// Frame k of a clip at `rate` frames a second, in `unit` seconds, offset by
// `start` and rounded to a multiple of `rounding` when that is not 0.
std::vector<double> times_of(double rate, double unit, int frames, double rounding = 0,
                             double start = 0) {
    std::vector<double> times;
    for (int k = 0; k < frames; ++k) {
        const double t = start + k / rate / unit;
        times.push_back(rounding > 0 ? std::round(t / rounding) * rounding : t);
    }
    return times;
}

constexpr double MILLISECONDS = 1e-3, SECONDS = 1;
const double NO_NUMBER = std::nan("");

// ffmpeg's time for a frame whose timestamp it lost (the missing timestamp
// times the time base, in milliseconds), and GStreamer's for a buffer
// without one.
constexpr double FFMPEG_LOST = -9.223372036854776e18 / 90000 * 1000;
constexpr double GSTREAMER_LOST = 18446744073.709553;

const CASE CASES[] = {
    // The first advance is the step, so the second frame is held.
    {"ffmpeg at 29.97 fps", times_of(30000 / 1001.0, MILLISECONDS, 8), "-HHHHHHH"},
    {"ffmpeg at 23.976 fps", times_of(24000 / 1001.0, MILLISECONDS, 6), "-HHHHH"},
    {"ffmpeg from Matroska at 29.97 fps, in whole milliseconds",
     times_of(30000 / 1001.0, MILLISECONDS, 10, 1), "-HHHHHHHHH"},
    {"ffmpeg from Matroska at 60 fps, in whole milliseconds", times_of(60, MILLISECONDS, 10, 1),
     "-HHHHHHHHH"},
    {"whole milliseconds at 240 fps", times_of(240, MILLISECONDS, 9, 1), "-HHHHHHHH"},
    {"MLT at 25 fps", times_of(25, SECONDS, 6), "-HHHHH"},
    {"MLT at 59.94 fps, an hour in", times_of(60000 / 1001.0, SECONDS, 6, 0, 3600), "-HHHHH"},
    {"GStreamer out of MP4, from 0.08 s", times_of(25, SECONDS, 5, 0, 0.08), "-HHHH"},
    {"a dropped frame is a gap; the step is still known after it",
     {0, 40, 80, 120, 200, 240, 280},
     "-HHH-HH"},
    {"a gap in the first advance is the step until a shorter one repeats",
     {0, 120, 160, 200, 240},
     "-H-HH"},
    {"two gaps in a row are still gaps", {0, 40, 80, 120, 200, 280, 320}, "-HHH--H"},
    {"a short first advance gives way to three steady longer ones",
     {0, 20, 60, 100, 140, 180, 220},
     "-H--HHH"},
    {"a first advance of half a millisecond gives way too",
     {0, 0.5, 40.5, 80.5, 120.5, 160.5},
     "-H--HH"},
    // 29.97 fps joined to 20 fps, in milliseconds.
    {"a slower rate is the step once three advances in a row show it",
     {0, 33.367, 66.733, 100.1, 150.1, 200.1, 250.1, 300.1, 333.467},
     "-HHH--HH-"},
    {"a repeated time starts afresh, and the next step follows it",
     {0, 40, 80, 80, 120, 160},
     "-HH-HH"},
    {"a time that goes back starts afresh", {0, 40, 80, 120, 40, 80, 120}, "-HHH-HH"},
    {"a step half as long again is irregular", {0, 40, 80, 140, 180}, "-HH-H"},
    {"a step a quarter longer is rounding", {0, 40, 80, 130, 170}, "-HHHH"},
    {"a shorter step once is irregular; twice, it is the step",
     {0, 40, 80, 100, 120, 140},
     "-HH-HH"},
    {"one stray tiny advance does not lose the step", {0, 40, 80, 80.001, 120.001, 160}, "-HH-HH"},
    {"every other frame: the instance's step is two of the host's", times_of(12.5, SECONDS, 5),
     "-HHHH"},
    // Host frames 0, 3, 4, 7, 9, 10, 13, 14 at 25 fps, as one of MLT's
    // parallel workers may get them.
    {"frames handed out irregularly are held where they follow one another once it is learnt",
     {0, 0.12, 0.16, 0.28, 0.36, 0.40, 0.52, 0.56},
     "-H-H-H-H"},
    // Host frames 0, 2, 4, 7, 8, 9: the step of two frames learnt first gives
    // way to the host's own once two advances show it.
    {"a worker that first sees every other frame learns the host's step later",
     {0, 0.08, 0.16, 0.28, 0.32, 0.36},
     "-HH--H"},
    {"times that are all the same hold nothing", {5, 5, 5, 5}, "----"},
    {"ffmpeg's lost times: each call follows the one before",
     {FFMPEG_LOST, FFMPEG_LOST, FFMPEG_LOST, FFMPEG_LOST},
     "-HHH"},
    {"GStreamer's lost times", {GSTREAMER_LOST, GSTREAMER_LOST, GSTREAMER_LOST}, "-HH"},
    {"times that are no number or infinite", {NO_NUMBER, INFINITY, -INFINITY, NO_NUMBER}, "-HHH"},
    {"a lost time follows, and the first real time after it starts afresh",
     {0, 40, 80, NO_NUMBER, 120, 160, 200},
     "-HHH-HH"},
};

std::string holds_of(const std::vector<double>& times) {
    FRAME_CLOCK clock = FRESH_FRAME_CLOCK;
    std::string holds;
    int64_t last = -10;
    for (double t : times) {
        const int32_t frame = next_frame(&clock, t);
        holds += frame == last + 1 ? 'H' : '-';
        last = frame;
    }
    return holds;
}

TEST(FrameClock, UsableTimesAreThoseAStreamCanReach) {
    const struct {
        double time;
        bool usable;
    } cases[] = {
        {0, true},         {-1e12, true},        {1.7999e10, true},       {-1.0001e12, false},
        {1.8e10, false},   {FFMPEG_LOST, false}, {GSTREAMER_LOST, false}, {NO_NUMBER, false},
        {INFINITY, false}, {-INFINITY, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(usable_time(c.time), c.usable) << c.time;
    }
}

TEST(FrameClock, HoldsOnlyFramesOneStepAfterTheLast) {
    for (const CASE& c : CASES) {
        EXPECT_EQ(holds_of(c.times), c.holds) << c.name;
    }
}

// At the top of the numbers, held frames and gaps alike start again at 0.
TEST(FrameClock, NumbersStartAgainAtTheTopOfTheRange) {
    for (double after_top : {4.0, 10.0}) {
        FRAME_CLOCK clock = FRESH_FRAME_CLOCK;
        for (double t : {0.0, 1.0, 2.0})
            next_frame(&clock, t);
        clock.frame = INT32_MAX - 1;
        EXPECT_EQ(next_frame(&clock, 3.0), INT32_MAX);
        EXPECT_EQ(next_frame(&clock, after_top), 0);
        EXPECT_EQ(next_frame(&clock, after_top + 1), 1);
    }
}

}  // namespace
