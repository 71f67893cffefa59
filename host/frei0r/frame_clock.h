// Frame numbers for the core from a host's times. frei0r hosts pass a time
// with each frame, in a unit of their own (ffmpeg milliseconds, MLT and
// GStreamer seconds), and no frame rate, so each instance learns its frame
// step from the times it sees. A frame follows the one before, and is held
// against it, only when the time advanced by one step.
//
// Some hosts lose the times: ffmpeg 5.1 hands its frei0r filter the same huge
// negative time for every frame whose rows it had to copy (which widths, the
// CPU's vector size decides), and GStreamer turns a buffer without a
// timestamp into 18446744073.7 s. Such times say nothing, and the frames are
// then taken in the order of the calls, as those hosts pass them.
#pragma once

#include <cstdint>

namespace varnel::frei0r {

// One instance's view of its times.
struct FRAME_CLOCK {
    bool started;        // a usable time came since construction or the last unusable one
    double last_time;    // the time of that frame
    double step;         // the frame step, from the first advance on; 0 before
    double candidate;    // the smallest shorter advance not yet shown twice; 0 for none
    double longer;       // the advance of the latest advances longer than the step
    int32_t longer_run;  // how many of those came in a row, just now
    int32_t frame;       // the number the last frame was given
};

constexpr FRAME_CLOCK FRESH_FRAME_CLOCK = {false, 0.0, 0.0, 0.0, 0.0, 0, 0};

// A time is a host's own only when it is a number that a stream can reach:
// ffmpeg's lost timestamp comes out below -1e12 ms, GStreamer's at 1.8e10 s.
bool usable_time(double time);

// Two advances are one step when they differ by at most a quarter of the
// smaller: that absorbs times rounded to a millisecond (as from Matroska) up
// to 240 frames a second, while a dropped frame (two steps) stays a gap.
bool same_step(double advance, double step);

// The core's number for the frame at `time`: the last frame's number + 1 when
// it follows that frame by one step or when the times are unusable, else one
// that follows no stored frame (the first frame, a gap, a time that repeats
// or goes backwards, an irregular advance, the first usable time after
// unusable ones).
//
// The first advance is the step, so that the second frame is held as in
// every other front end. A shorter advance becomes the step when it repeats
// the smallest shorter one seen (an instance that a host hands only some of
// its frames, as each of MLT's parallel workers, comes to hold the frames
// that follow one another); three steady longer advances in a row are a new
// frame rate (clips of different rates joined, or a stream whose first
// advance was short), not gaps.
int32_t next_frame(FRAME_CLOCK* clock, double time);

}  // namespace varnel::frei0r
