// Half-float frames through the core, converted and counted in the core's
// bands and converted back as each stretch is remapped: the same bits as
// converting the whole frame, filtering it as one band and converting it
// back, for any number of bands and threads, frame after frame with the
// time axis, on frames with transparent pixels, pixels that are not numbers
// and values beyond white.
#include "frames/hf64_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "reduce/frame_steps.h"
#include "threads/worker_pool.h"

namespace {

using namespace varnel;

constexpr int WIDTH = 331, HEIGHT = 317;
constexpr int32_t N = WIDTH * HEIGHT;

// A still gradient up to twice white under fresh noise, a transparent block
// on the left, a half-transparent band and a column that is not a number.
std::vector<PIXEL_HF64> frame_of(uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.004f);
    std::vector<PIXEL_HF64> frame(N);
    for (int row = 0; row < HEIGHT; ++row) {
        for (int col = 0; col < WIDTH; ++col) {
            const float a = col < WIDTH / 8                                 ? 0.0f
                            : row >= HEIGHT * 2 / 5 && row < HEIGHT * 3 / 5 ? 0.5f
                                                                            : 1.0f;
            const float r = 2.0f * col / WIDTH + noise(rng), g = float(row) / HEIGHT + noise(rng),
                        b = 0.5f + noise(rng);
            PIXEL_HF64& p = frame[size_t(row) * WIDTH + col];
            p = {half_from_float(r * a), half_from_float(g * a), half_from_float(b * a),
                 half_from_float(a)};
            if (col == WIDTH - 2) p.g = 0x7E00;
        }
    }
    return frame;
}

bool same(const std::vector<PIXEL_HF64>& x, const std::vector<PIXEL_HF64>& y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * 8) == 0;
}

struct WORK {
    std::vector<PIXEL_YC> pixels = std::vector<PIXEL_YC>(N);
    std::vector<uint8_t> taking_part = std::vector<uint8_t>(N);
    std::vector<PIXEL_YC> remapped = std::vector<PIXEL_YC>(N);
    YC48_WORK get() { return {pixels.data(), taking_part.data(), remapped.data()}; }
};

TEST(Hf64Frames, BandsAndThreadsGiveTheBitsOfTheWholeFrame) {
    constexpr int FRAMES = 4;
    std::vector<std::vector<PIXEL_HF64>> expected;
    {
        REDUCE_CONTEXT_OWNER reference;
        WORK work;
        for (int32_t k = 0; k < FRAMES; ++k) {
            std::vector<PIXEL_HF64> frame = frame_of(uint32_t(k));
            hf64_to_yc48(frame.data(), N, work.pixels.data(), work.taking_part.data());
            const std::vector<PIXEL_YC> before = work.pixels;
            REDUCE_STATS stats;
            ASSERT_TRUE(reduce_frame(reference.get(), work.pixels.data(), work.taking_part.data(),
                                     N, DEFAULT_SETTINGS, k, &stats));
            if (k > 0) {
                EXPECT_GT(stats.pixels_held, N / 4) << "the fixture holds too little";
            }
            hf64_from_yc48(work.pixels.data(), before.data(), work.taking_part.data(), frame.data(),
                           N, frame.data());
            expected.push_back(frame);
        }
    }
    const struct {
        int bands;  // 0: the frame size's choice
        int threads;
    } splits[] = {{1, 1}, {3, 3}, {7, 3}, {64, 3}, {0, 5}};
    for (const auto& split : splits) {
        WORKER_POOL pool(split.threads);
        REDUCE_CONTEXT_OWNER context;
        if (split.threads > 1) set_reduce_executor(context.get(), pool.executor());
        set_reduce_bands(context.get(), split.bands);
        WORK work;
        for (int32_t k = 0; k < FRAMES; ++k) {
            const std::vector<PIXEL_HF64> in = frame_of(uint32_t(k));
            std::vector<PIXEL_HF64> out(N, PIXEL_HF64{1, 2, 3, 4});
            ASSERT_TRUE(reduce_hf64_frame(context.get(), in.data(), out.data(), N, DEFAULT_SETTINGS,
                                          k, work.get()));
            EXPECT_TRUE(same(out, expected[size_t(k)]))
                << split.bands << " bands on " << split.threads << " threads, frame " << k;
        }
    }
}

}  // namespace
