/*
 * Makes noisy RGBA clips and runs them through the frei0r entry points, from construct to
 * destruct. A clip is one string of frames laid end to end without padding, so frame k starts at
 * byte k * width * height * 4. Input, output and the comparison helpers share that layout.
 */
#include "tests/host/frei0r/adapter_run.h"

#include <algorithm>
#include <random>

extern "C" {
#include <frei0r.h>
}

std::string gradient_frames(int width, int height, int count, unsigned seed, int noise,
                            bool transparent) {
    // One generator serves the whole clip and alpha draws nothing from it, so a seed gives the
    // same colours with or without transparency.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> jitter(-noise, noise);
    const auto code = [&](int base) { return char(std::clamp(base + jitter(rng), 0, 255)); };
    std::string frames;
    for (int k = 0; k < count; ++k) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int drift = x + y + 2 * k;
                // The divisor exceeds any drift, keeping the base below 210: at 37x11 with 3
                // frames, the last pixel has 40 + 170 * 50 / 54 = 197.
                frames += code(40 + 170 * drift / (width + height + 2 * count));
                frames += code(200 - 150 * x / width);
                frames += code(60 + 120 * y / height);
                // Integer division sets the bands: width 37 gives alpha 0 for x 0 to 3 and 128 for
                // x 4 to 8.
                const bool clear = transparent && x < width / 8;
                const bool half = transparent && !clear && x < width / 4;
                frames += char(clear ? 0 : half ? 128 : 255);
            }
        }
    }
    return frames;
}

std::string run_adapter(int width, int height, const std::string& frames,
                        const std::vector<double>& times,
                        const std::vector<PARAMETER_SETTING>& parameters) {
    const size_t frame_bytes = size_t(width) * height * 4;
    f0r_instance_t instance = f0r_construct(unsigned(width), unsigned(height));
    if (!instance) return {};
    for (PARAMETER_SETTING p : parameters)
        f0r_set_param_value(instance, &p.value, p.index);
    // Buffers of uint32_t, aligned as the hosts align them.
    std::vector<uint32_t> in(size_t(width) * height), out(in.size());
    std::string result;
    // Stops at the shorter of times and whole frames.
    for (size_t k = 0; k < times.size() && (k + 1) * frame_bytes <= frames.size(); ++k) {
        std::copy_n(frames.data() + k * frame_bytes, frame_bytes,
                    reinterpret_cast<char*>(in.data()));
        f0r_update(instance, times[k], in.data(), out.data());
        result.append(reinterpret_cast<const char*>(out.data()), frame_bytes);
    }
    f0r_destruct(instance);
    return result;
}

std::string frame_of(const std::string& frames, int width, int height, int k) {
    const size_t frame_bytes = size_t(width) * height * 4;
    return frames.substr(size_t(k) * frame_bytes, frame_bytes);
}

int64_t same_pixels(const std::string& a, const std::string& b) {
    int64_t same = 0;
    // Alpha counts too, and a longer string's tail is ignored.
    for (size_t i = 0; i + 4 <= std::min(a.size(), b.size()); i += 4)
        same += a.compare(i, 4, b, i, 4) == 0;
    return same;
}
