#include "host/frei0r/frame_clock.h"

#include <algorithm>
#include <cmath>

namespace varnel::frei0r {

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

// An advance shorter than the step: the step when it repeats the smallest
// such advance seen, else that advance may be it.
bool learn_shorter_step(FRAME_CLOCK* clock, double advance) {
    if (clock->candidate > 0 && same_step(advance, clock->candidate)) {
        clock->step = std::min(advance, clock->candidate);
        clock->candidate = 0;
        return true;
    }
    clock->candidate = clock->candidate > 0 ? std::min(clock->candidate, advance) : advance;
    return false;
}

constexpr int32_t ADVANCES_OF_A_NEW_RATE = 3;

// An advance longer than the step: a gap, unless it completes a run of
// steady ones, when it becomes the step.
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

// Whether a frame `advance` after the last one follows it, learning the step.
bool follows(FRAME_CLOCK* clock, double advance) {
    const bool longer =
        clock->step > 0 && advance > clock->step && !same_step(advance, clock->step);
    if (!longer) clock->longer_run = 0;
    if (!(advance > 0)) return false;
    if (clock->step == 0) {
        clock->step = advance;
        return true;
    }
    if (same_step(advance, clock->step)) return true;
    return longer ? learn_longer_step(clock, advance) : learn_shorter_step(clock, advance);
}

}  // namespace

bool usable_time(double time) {
    return std::isfinite(time) && time >= -1e12 && time < 1.8e10;
}

bool same_step(double advance, double step) {
    return std::abs(advance - step) <= std::min(advance, step) / 4;
}

int32_t next_frame(FRAME_CLOCK* clock, double time) {
    if (!usable_time(time)) {
        *clock = {false, 0.0, 0.0, 0.0, 0.0, 0, clock->frame};
        return follow(clock);
    }
    if (!clock->started) {
        clock->started = true;
        clock->last_time = time;
        return start_afresh(clock);
    }
    const double advance = time - clock->last_time;
    clock->last_time = time;
    return follows(clock, advance) ? follow(clock) : start_afresh(clock);
}

}  // namespace varnel::frei0r
