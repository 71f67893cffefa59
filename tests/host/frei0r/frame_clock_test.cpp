// Sequences of host times and the frames they hold: 'H' where a frame is
// held against the one before, '-' where it starts afresh.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/frei0r/frame_clock.h"

namespace {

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

const CASE CASES[] = {
    // A step shows itself in two advances, so the second frame is not held.
    {"ffmpeg at 29.97 fps", times_of(30000 / 1001.0, MILLISECONDS, 8), "--HHHHHH"},
    {"ffmpeg at 23.976 fps", times_of(24000 / 1001.0, MILLISECONDS, 6), "--HHHH"},
    {"ffmpeg from Matroska at 29.97 fps, in whole milliseconds",
     times_of(30000 / 1001.0, MILLISECONDS, 10, 1), "--HHHHHHHH"},
    {"ffmpeg from Matroska at 60 fps, in whole milliseconds", times_of(60, MILLISECONDS, 10, 1),
     "--HHHHHHHH"},
    {"whole milliseconds at 240 fps", times_of(240, MILLISECONDS, 9, 1), "--HHHHHHH"},
    {"MLT at 25 fps", times_of(25, SECONDS, 6), "--HHHH"},
    {"MLT at 59.94 fps, an hour in", times_of(60000 / 1001.0, SECONDS, 6, 0, 3600), "--HHHH"},
    {"a dropped frame is a gap; the step is still known after it",
     {0, 40, 80, 120, 200, 240, 280},
     "--HH-HH"},
    {"a gap in the first advance teaches no step", {0, 120, 160, 200, 240}, "---HH"},
    {"two gaps in a row are still gaps", {0, 40, 80, 120, 200, 280, 320}, "--HH--H"},
    // 29.97 fps joined to 20 fps, in milliseconds.
    {"a slower rate is the step once three advances in a row show it",
     {0, 33.367, 66.733, 100.1, 150.1, 200.1, 250.1, 300.1, 333.467},
     "--HH--HH-"},
    {"a repeated time starts afresh, and the next step follows it",
     {0, 40, 80, 80, 120, 160},
     "--H-HH"},
    {"a time that goes back starts afresh", {0, 40, 80, 120, 40, 80, 120}, "--HH-HH"},
    {"a step half as long again is irregular", {0, 40, 80, 140, 180}, "--H-H"},
    {"a step a quarter longer is rounding", {0, 40, 80, 130, 170}, "--HHH"},
    {"a shorter step once is irregular; twice, it is the step",
     {0, 40, 80, 100, 120, 140},
     "--H-HH"},
    {"one stray tiny advance does not lose the step", {0, 40, 80, 80.001, 120.001, 160}, "--H-HH"},
    {"every other frame: the instance's step is two of the host's", times_of(12.5, SECONDS, 5),
     "--HHH"},
    // Host frames 0, 3, 4, 7, 9, 10, 13, 14 at 25 fps, as one of MLT's
    // parallel workers may get them.
    {"frames handed out irregularly are held only where they follow one another",
     {0, 0.12, 0.16, 0.28, 0.36, 0.40, 0.52, 0.56},
     "-----H-H"},
    // Host frames 0, 2, 4, 7, 8, 9: the step of two frames learnt first gives
    // way to the host's own once two advances show it.
    {"a worker that first sees every other frame learns the host's step later",
     {0, 0.08, 0.16, 0.28, 0.32, 0.36},
     "--H--H"},
    {"a time that is no number starts afresh, and so does the time after it",
     {0, 40, 80, NO_NUMBER, 120, 160, 200},
     "--H--HH"},
    {"times that are all the same hold nothing", {5, 5, 5, 5}, "----"},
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
