#include "host/frei0r/frame_clock.h"

#include <algorithm>
#include <cmath>

namespace {

// Two past the last number, so that the core finds no frame before it; at
// the top of the range the numbers start again at 0.
int32_t start_afresh(FRAME_CLOCK* clock) {
    clock->frame = clock->frame <= INT32_MAX - 2 ? clock->frame + 2 : 0;
    return clock->frame;
}

// The frame after the last; past the top of the range (two years of
// frames at 30 a second) one frame goes unheld.
int32_t follow(FRAME_CLOCK* clock) {
    if (clock->frame == INT32_MAX) return start_afresh(clock);
    return ++clock->frame;
}

// An advance shorter than the known step, or any before a step is known: it
// becomes the step when it repeats the smallest such advance seen, else it may
// be that advance itself. Only the smallest advance is kept, so that an instance that a host hands
// only some of its frames (each of MLT's parallel workers) comes to hold the frames that follow one
// another rather than those two or three apart; until it has seen two advances of one frame, a run
// of every other frame is its step.
bool learn_step(FRAME_CLOCK* clock, double advance) {
    const bool smaller = clock->step == 0 || advance < clock->step;
    if (clock->candidate > 0 && same_step(advance, clock->candidate) && smaller) {
        clock->step = std::min(advance, clock->candidate);
        clock->candidate = 0;
        return true;
    }
    if (smaller) {
        clock->candidate = clock->candidate > 0 ? std::min(clock->candidate, advance) : advance;
    }
    return false;
}

// A run of advances this long, all of one length longer than the step, is a
// new frame rate (clips of different rates joined), not gaps.
constexpr int32_t ADVANCES_OF_A_NEW_RATE = 3;

// An advance longer than the known step: a gap, unless it completes such a run,
// when it becomes the step.
bool learn_longer_step(FRAME_CLOCK* clock, double advance) {
    if (clock->longer_run > 0 && same_step(advance, clock->longer)) {
        ++clock->longer_run;
    } else {
        clock->longer = advance;
        clock->longer_run = 1;
    }
    if (clock->longer_run < ADVANCES_OF_A_NEW_RATE) return false;
    clock->step = advance;
    clock->candidate = 0;
    clock->longer_run = 0;
    return true;
}

}  // namespace

bool same_step(double advance, double step) {
    return std::abs(advance - step) <= std::min(advance, step) / 4;
}

int32_t next_frame(FRAME_CLOCK* clock, double time) {
    if (!std::isfinite(time)) {
        clock->started = false;
        return start_afresh(clock);
    }
    if (!clock->started) {
        clock->started = true;
        clock->last_time = time;
        return start_afresh(clock);
    }
    const double advance = time - clock->last_time;
    clock->last_time = time;
    const bool longer =
        clock->step > 0 && advance > clock->step && !same_step(advance, clock->step);
    if (!longer) clock->longer_run = 0;
    if (!(advance > 0)) return start_afresh(clock);
    if (clock->step > 0 && same_step(advance, clock->step)) return follow(clock);
    const bool learnt = longer ? learn_longer_step(clock, advance) : learn_step(clock, advance);
    return learnt ? follow(clock) : start_afresh(clock);
}
