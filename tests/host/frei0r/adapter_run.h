// RGBA frames, and the adapter run over them through its entry points as a
// host runs it: the oracle of the tests that load the module into real hosts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A parameter given a value, by its index.
struct PARAMETER_SETTING {
    int index;
    double value;
};

// `count` frames of width x height RGBA bytes: diagonal gradients that drift
// from frame to frame, under noise of up to `noise` codes drawn from `seed`.
// With `transparent`, the first columns have alpha 0 (with colours of their
// own) and the next ones alpha 128.
std::string gradient_frames(int width, int height, int count, unsigned seed, int noise,
                            bool transparent);

// The frames through one new instance with `parameters` set after it is
// made, frame k at times[k].
std::string run_adapter(int width, int height, const std::string& frames,
                        const std::vector<double>& times,
                        const std::vector<PARAMETER_SETTING>& parameters);

// Frame k of `frames` (width x height RGBA).
std::string frame_of(const std::string& frames, int width, int height, int k);

// How many of the pixels of two frames of RGBA bytes are the same.
int64_t same_pixels(const std::string& a, const std::string& b);
