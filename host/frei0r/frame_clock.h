// Frame numbers for the core from a host's times. frei0r hosts pass a time
// with each frame, in a unit of their own (ffmpeg milliseconds, MLT seconds),
// and no frame rate, so each instance learns its frame step from the times it
// sees. A frame follows the one before, and is held against it, only when
// the time advanced by one step.
#pragma once

#include <cstdint>

// One instance's view of its times.
struct FRAME_CLOCK {
    bool started;        // a frame came since construction or a time that is no number
    double last_time;    // the time of that frame
    double step;         // the frame step, once two advances have shown it; 0 before
    double candidate;    // the smallest advance not yet shown twice; 0 for none
    double longer;       // the advance of the latest advances longer than the step
    int32_t longer_run;  // how many of those came in a row, just now
    int32_t frame;       // the number the last frame was given
};

constexpr FRAME_CLOCK FRESH_FRAME_CLOCK = {false, 0.0, 0.0, 0.0, 0.0, 0, 0};

// Two advances are one step when they differ by at most a quarter of the
// smaller: that absorbs times rounded to a millisecond (as from Matroska) up
// to 240 frames a second, while a dropped frame (two steps) stays a gap.
bool same_step(double advance, double step);

// The core's number for the frame at `time`: the last frame's number + 1 when
// it follows that frame by one step, else one that follows no stored frame
// (the first frame, a gap, a time that repeats or goes backwards, an
// irregular advance, a time that is no number).
int32_t next_frame(FRAME_CLOCK* clock, double time);
