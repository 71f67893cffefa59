// The frames and settings the benchmarks filter, and the plain remapping pass
// they are measured against: one definition for the native benchmark and the
// shipped module's, so that both time the same pixels and the same baseline.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "reduce/counting.h"
#include "scale/rgba8.h"
#include "scale/yc48.h"

namespace bench {

using varnel::PIXEL_YC;
using varnel::REDUCE_SETTINGS;

// A host's copy of an image, its time added to `*total_ms`, so that the
// host's share of a call can be taken apart from the module's.
inline void timed_copy(void* to, const void* from, size_t bytes, double* total_ms) {
    const auto start = std::chrono::steady_clock::now();
    std::memcpy(to, from, bytes);
    *total_ms +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A smooth diagonal gradient in each component plus Gaussian noise of sigma 3
// codes, as the host converts an 8-bit source. `pan` moves the scene that
// many pixels to the left, so that a sequence of frames with growing `pan`
// and fresh noise (a seed of its own each) is slow footage.
inline std::vector<PIXEL_YC> realistic_frame(int width, int height, unsigned seed, int pan = 0) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 3.0);
    const auto code = [&](double base, int lo, int hi) {
        return std::clamp(int(std::lround(base + noise(rng))), lo, hi);
    };
    const auto luma = [&](double base) {
        return int16_t(varnel::yc48_from_luma(code(base, 16, 235), 8));
    };
    const auto chroma = [&](double base) {
        return int16_t(varnel::yc48_from_chroma(code(base, 16, 240), 8));
    };
    std::vector<PIXEL_YC> frame(size_t(width) * size_t(height));
    const double span = width + height;
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            const int x = col + pan;
            // A braced list takes its noise in order: y, then cb, then cr.
            frame[size_t(row) * size_t(width) + size_t(col)] = {
                luma(16 + 219 * (x + row) / span), chroma(16 + 224 * (x + height - row) / span),
                chroma(16 + 224 * (width - x + row) / span)};
        }
    }
    return frame;
}

// A frame as an RGBA host hands it over: every pixel's colour in 8-bit RGB,
// opaque. Of a realistic frame, the same scene and noise.
inline std::vector<varnel::PIXEL_RGBA> rgba_frame(const std::vector<PIXEL_YC>& frame) {
    std::vector<varnel::PIXEL_RGBA> rgba(frame.size());
    std::transform(frame.begin(), frame.end(), rgba.begin(),
                   [](PIXEL_YC p) { return varnel::rgb_from_yc48(p, 255); });
    return rgba;
}

// Every component uniformly random over all 16-bit values: each table lookup
// a cache miss, and walks as long as the thresholds allow.
inline std::vector<PIXEL_YC> hard_frame(int32_t pixels, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<PIXEL_YC> frame(static_cast<size_t>(pixels));
    for (PIXEL_YC& p : frame)
        p = {int16_t(rng()), int16_t(rng()), int16_t(rng())};
    return frame;
}

// Camera footage as bench/footage.sh caches it in the folder that
// VARNEL_BENCH_FOOTAGE names: 8-bit 4:4:4 planes of width x height, a frame
// after another, each frame its three planes in one vector. At most
// `max_frames` frames; none when the file cannot be read.
inline std::vector<std::vector<uint8_t>> footage_planes(int width, int height, int max_frames) {
    std::vector<std::vector<uint8_t>> frames;
    const char* folder = std::getenv("VARNEL_BENCH_FOOTAGE");
    if (!folder) return frames;
    const std::string path = std::string(folder) + "/footage_" + std::to_string(width) + "x" +
                             std::to_string(height) + ".yuv";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return frames;
    std::vector<uint8_t> planes(3 * size_t(width) * size_t(height));
    while (int(frames.size()) < max_frames &&
           std::fread(planes.data(), 1, planes.size(), file) == planes.size())
        frames.push_back(planes);
    std::fclose(file);
    return frames;
}

// The same taken to the core's scale as the host converts an 8-bit source.
inline std::vector<std::vector<PIXEL_YC>> footage_frames(int width, int height, int max_frames) {
    std::vector<std::vector<PIXEL_YC>> frames;
    const size_t pixels = size_t(width) * size_t(height);
    for (const std::vector<uint8_t>& planes : footage_planes(width, height, max_frames)) {
        std::vector<PIXEL_YC> frame(pixels);
        for (size_t i = 0; i < pixels; ++i)
            frame[i] = {int16_t(varnel::yc48_from_luma(planes[i], 8)),
                        int16_t(varnel::yc48_from_chroma(planes[pixels + i], 8)),
                        int16_t(varnel::yc48_from_chroma(planes[2 * pixels + i], 8))};
        frames.push_back(std::move(frame));
    }
    return frames;
}

constexpr REDUCE_SETTINGS REALISTIC_SETTINGS = varnel::DEFAULT_SETTINGS;
constexpr REDUCE_SETTINGS HARD_SETTINGS = {255, 255, 255, 100, true};

// The least any per-value filter must do: each component of every pixel
// looked up in a table of all its values and written back.
struct PLAIN_TABLES {
    int16_t component[3][varnel::VALUE_COUNT];
};

// Tables that change every value, so that no pass can skip a write.
inline void fill_plain_tables(PLAIN_TABLES* tables) {
    for (int c = 0; c < 3; ++c) {
        for (int v = 0; v < varnel::VALUE_COUNT; ++v)
            tables->component[c][v] = int16_t(v ^ (c + 1));
    }
}

inline void plain_remap(PIXEL_YC* pixels, int32_t n, const PLAIN_TABLES& t) {
    for (int32_t i = 0; i < n; ++i) {
        const PIXEL_YC p = pixels[i];
        pixels[i] = {t.component[0][uint16_t(p.y)], t.component[1][uint16_t(p.cb)],
                     t.component[2][uint16_t(p.cr)]};
    }
}

}  // namespace bench
