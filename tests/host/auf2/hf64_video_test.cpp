// The video call on hosts from beta48, which hand over the object in their
// own half floats: what the filter gives there (the object back bit for bit
// with thresholds of 0, finer levels than 8 bits, values beyond white, the
// core's own result on the object's YC48 with every pixel it left alone on
// its source's bits, transparent pixels untouched, the same bits on any
// number of threads), and where the 8-bit path is taken instead. Every work
// buffer of the module ends at a guard page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/auf2/func_proc_video.h"
#include "scale/hf64.h"
#include "tests/host/auf2/video_calls.h"
#include "tests/support/guarded_allocator.h"
#include "threads/worker_pool.h"

namespace {

using namespace varnel::auf2;

using varnel::float_from_half;
using varnel::half_from_float;
using varnel::PIXEL_YC;
using varnel::REDUCE_SETTINGS;

constexpr REDUCE_SETTINGS DEFAULTS = varnel::DEFAULT_SETTINGS;
constexpr REDUCE_SETTINGS NOTHING = {0, 0, 0, 0, true};
constexpr REDUCE_SETTINGS WITHOUT_TIME_AXIS = {DEFAULTS.threshold_y, DEFAULTS.threshold_cb,
                                               DEFAULTS.threshold_cr, DEFAULTS.ratio, false};
constexpr uint16_t NOT_A_NUMBER = 0x7E00;

// A multiple of 16 pixels, so that each work buffer ends right at its guard.
constexpr int32_t WIDTH = 48, HEIGHT = 32;

PIXEL_HF64 premultiplied(float r, float g, float b, float a) {
    return {half_from_float(r * a), half_from_float(g * a), half_from_float(b * a),
            half_from_float(a)};
}

// A still scene under fresh noise on every frame, in steps finer than 8
// bits and up to three times white: its left eighth transparent (colour bits
// and all, one pixel with alpha below 0), a half-transparent band, a column
// that is not a number and one that is infinite.
HF64_FRAME scene(int32_t frame, int32_t width = WIDTH, int32_t height = HEIGHT) {
    std::mt19937 rng(uint32_t(frame) * 7919u + uint32_t(width));
    std::normal_distribution<float> noise(0.0f, 0.003f);
    HF64_FRAME f = {width, height, std::vector<PIXEL_HF64>(size_t(width) * size_t(height))};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            PIXEL_HF64& p = f.pixels[size_t(y) * size_t(width) + size_t(x)];
            const float a = y >= height / 2 && y < height * 3 / 4 ? 0.5f : 1.0f;
            const float shade = 3.0f * float(x + y) / float(width + height);
            p = premultiplied(shade + noise(rng), 0.4f + noise(rng), 1.0f - shade / 4 + noise(rng),
                              a);
            if (x < width / 8) p = {uint16_t(0x3000 + x), 0x1234, 0x3C00, 0x0000};
            if (x == width - 3) p.g = NOT_A_NUMBER;
            if (x == width - 2) p.r = 0x7C00;
        }
    }
    f.pixels[1].a = 0xBC00;  // alpha -1
    return f;
}

bool takes_part(const PIXEL_HF64& p) {
    PIXEL_YC ignored;
    return varnel::yc48_from_hf64(p, &ignored);
}

bool same_bits(const PIXEL_HF64& a, const PIXEL_HF64& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Empty when the two hold the same bits; else where they first differ.
std::string first_difference(const std::vector<PIXEL_HF64>& expected,
                             const std::vector<PIXEL_HF64>& got) {
    if (expected.size() != got.size()) return "another size";
    for (size_t i = 0; i < expected.size(); ++i)
        if (!same_bits(expected[i], got[i]))
            return "pixel " + std::to_string(i) + ": expected " + std::to_string(expected[i].r) +
                   "," + std::to_string(expected[i].g) + "," + std::to_string(expected[i].b) + "," +
                   std::to_string(expected[i].a) + ", got " + std::to_string(got[i].r) + "," +
                   std::to_string(got[i].g) + "," + std::to_string(got[i].b) + "," +
                   std::to_string(got[i].a);
    return {};
}

// The core on the object's YC48, frame after frame on a context of its own.
struct CORE_MODEL {
    varnel::REDUCE_CONTEXT_OWNER context;

    // The object's YC48 before and after the core.
    struct RUN {
        std::vector<PIXEL_YC> before, after;
    };
    RUN run(int32_t frame, const HF64_FRAME& input, const REDUCE_SETTINGS& settings) {
        const int32_t n = int32_t(input.pixels.size());
        RUN r = {std::vector<PIXEL_YC>(input.pixels.size()), {}};
        std::vector<uint8_t> taking_part(input.pixels.size());
        varnel::hf64_to_yc48(input.pixels.data(), n, r.before.data(), taking_part.data());
        r.after = r.before;
        varnel::reduce_frame(context.get(), r.after.data(), taking_part.data(), n, settings, frame,
                             nullptr);
        return r;
    }
};

bool same(PIXEL_YC a, PIXEL_YC b) {
    return a.y == b.y && a.cb == b.cb && a.cr == b.cr;
}

// How far a value written back may lie from the YC48 it came from, once
// converted again: half the step of the half float at each channel's value,
// through the division by alpha and the matrix's largest weights, and the
// rounding to YC48 on either side.
int tolerance(const PIXEL_HF64& p) {
    const float a = float_from_half(p.a);
    float step = 0;
    for (const uint16_t c : {p.r, p.g, p.b}) {
        const float v = float_from_half(c);
        step = std::max(step, std::nextafter(v, INFINITY) - v);
    }
    const float half_step = step / 2 / a + std::nextafter(a, INFINITY) - a;
    return int(std::ceil(half_step * 4096 * 1.5f)) + 1;
}

// ---- What the filter gives ------------------------------------------------------

// Each case: a scene, frame after frame through one copy, and what must hold
// of each frame's input and output (with the core's run on the object's
// YC48 at hand).
struct FILTER_CASE {
    const char* what;
    REDUCE_SETTINGS settings;
    std::function<HF64_FRAME(int32_t)> frame;
    std::function<void(const HF64_FRAME&, const std::vector<PIXEL_HF64>&, const CORE_MODEL::RUN&)>
        holds;
};

TEST(Hf64Video, TheFilterWorksOnTheHostsOwnValues) {
    // The core's own result on the object's YC48, every pixel it left alone
    // on its source's bits.
    const auto core_result = [](const HF64_FRAME& in, const std::vector<PIXEL_HF64>& out,
                                const CORE_MODEL::RUN& core) {
        int changed = 0;
        for (size_t i = 0; i < in.pixels.size(); ++i) {
            if (!takes_part(in.pixels[i]) || same(core.before[i], core.after[i])) {
                ASSERT_TRUE(same_bits(in.pixels[i], out[i])) << "pixel " << i;
                continue;
            }
            ++changed;
            const PIXEL_HF64 expected = varnel::hf64_from_yc48(core.after[i], in.pixels[i].a);
            ASSERT_TRUE(same_bits(expected, out[i])) << "pixel " << i;
            PIXEL_YC again;
            ASSERT_TRUE(varnel::yc48_from_hf64(out[i], &again));
            const int within = tolerance(out[i]);
            EXPECT_NEAR(again.y, core.after[i].y, within) << "pixel " << i;
            EXPECT_NEAR(again.cb, core.after[i].cb, within) << "pixel " << i;
            EXPECT_NEAR(again.cr, core.after[i].cr, within) << "pixel " << i;
        }
        EXPECT_GT(changed, int(in.pixels.size()) / 4) << "the fixture changes too little";
    };
    const FILTER_CASE cases[] = {
        {"thresholds of 0 give the object back bit for bit", NOTHING,
         [](int32_t k) { return scene(k); },
         [](const HF64_FRAME& in, const std::vector<PIXEL_HF64>& out, const CORE_MODEL::RUN&) {
             EXPECT_EQ(first_difference(in.pixels, out), "");
         }},
        {"a gradient of 4096 levels keeps more than 256", DEFAULTS,
         [](int32_t k) {
             HF64_FRAME f = {64, 64, {}};
             for (int i = 0; i < 4096; ++i) {
                 const float v = float(i) / 4096 + float(k) * 0x1p-14f;
                 f.pixels.push_back(premultiplied(v, v, v, 1));
             }
             return f;
         },
         [](const HF64_FRAME&, const std::vector<PIXEL_HF64>& out, const CORE_MODEL::RUN&) {
             std::set<uint16_t> levels;
             for (const PIXEL_HF64& p : out)
                 levels.insert(p.g);
             EXPECT_GT(levels.size(), 256u);
         }},
        {"twice white stays twice white", DEFAULTS,
         [](int32_t k) {
             HF64_FRAME f = scene(k);
             for (size_t i = 0; i < f.pixels.size() / 2; ++i)
                 if (takes_part(f.pixels[i])) f.pixels[i] = premultiplied(2, 2, 2, 1);
             return f;
         },
         [](const HF64_FRAME& in, const std::vector<PIXEL_HF64>& out, const CORE_MODEL::RUN&) {
             for (size_t i = 0; i < in.pixels.size() / 2; ++i)
                 if (takes_part(in.pixels[i])) {
                     ASSERT_EQ(out[i].r, 0x4000) << "pixel " << i;
                 }
         }},
        {"the core's result on the object's YC48, unchanged pixels on their bits", DEFAULTS,
         [](int32_t k) { return scene(k); }, core_result},
        {"the same without the time axis", WITHOUT_TIME_AXIS, [](int32_t k) { return scene(k); },
         core_result},
        {"transparent pixels and those that are not numbers are untouched",
         {255, 255, 255, 100, true},
         [](int32_t k) { return scene(k); },
         [](const HF64_FRAME& in, const std::vector<PIXEL_HF64>& out, const CORE_MODEL::RUN&) {
             int kept = 0;
             for (size_t i = 0; i < in.pixels.size(); ++i) {
                 if (takes_part(in.pixels[i])) continue;
                 ++kept;
                 ASSERT_TRUE(same_bits(in.pixels[i], out[i])) << "pixel " << i;
             }
             EXPECT_GT(kept, 0);
             EXPECT_NE(first_difference(in.pixels, out), "") << "the settings change nothing";
         }},
    };
    for (const FILTER_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        DRAWN_COPIES drawn;
        drawn.allocator = GUARDED_ALLOCATOR::allocator();
        CORE_MODEL core;
        for (int32_t k = 0; k < 3; ++k) {
            const HF64_FRAME input = c.frame(k);
            const HF64_OUTCOME got = call_hf64(&drawn, {1, 10}, k, input, c.settings);
            ASSERT_TRUE(got.result) << "frame " << k;
            EXPECT_EQ(got.reads, 1);
            EXPECT_EQ(got.writes, 1);
            EXPECT_EQ(got.rgba_gets + got.rgba_sets, 0);
            EXPECT_FALSE(got.asked_amiss);
            c.holds(input, got.image, core.run(k, input, c.settings));
        }
    }
}

TEST(Hf64Video, AnyNumberOfThreadsGivesTheSameBits) {
    constexpr int32_t W = 400, H = 256;  // several bands
    std::vector<std::vector<PIXEL_HF64>> expected;
    for (const int threads : {1, 2, 5}) {
        varnel::WORKER_POOL pool(threads);
        DRAWN_COPIES drawn;
        drawn.allocator = GUARDED_ALLOCATOR::allocator();
        if (threads > 1) drawn.executor = pool.executor();
        for (int32_t k = 0; k < 3; ++k) {
            const HF64_OUTCOME got = call_hf64(&drawn, {1, 10}, k, scene(k, W, H), DEFAULTS);
            ASSERT_TRUE(got.result);
            if (threads == 1)
                expected.push_back(got.image);
            else
                EXPECT_EQ(first_difference(expected[size_t(k)], got.image), "")
                    << threads << " threads, frame " << k;
        }
    }
}

// ---- Where the 8-bit path is taken ----------------------------------------------

// Hosts before beta48, a host that leaves the services out and one whose
// half-float read fails all get the 8-bit path as before: the 8-bit image
// of the object filtered as the 8-bit model does, the history kept.
TEST(Hf64Video, WithoutTheHostsOwnValuesTheFilterWorksInEightBits) {
    const struct {
        const char* what;
        HF64_HOST host;
        int reads;
    } cases[] = {
        {"beta47", {{2004700, false}, true, false, false}, 0},
        {"beta46", {{2004600, false}, true, false, false}, 0},
        {"no services", {NEWEST_HOST, false, false, false}, 0},
        {"a failed read", {NEWEST_HOST, true, true, false}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DRAWN_COPIES drawn;
        drawn.allocator = GUARDED_ALLOCATOR::allocator();
        MODEL model;
        for (int32_t k = 0; k < 3; ++k) {
            const HF64_FRAME input = scene(k);
            const std::vector<PIXEL_RGBA> expected = model.run(1, k, rgba_of(input), DEFAULTS);
            const HF64_OUTCOME got = call_hf64(&drawn, {1, 10}, k, input, DEFAULTS, c.host);
            EXPECT_TRUE(got.result);
            EXPECT_EQ(got.reads, c.reads);
            EXPECT_EQ(got.writes, 0);
            EXPECT_EQ(got.rgba_gets, 1);
            EXPECT_EQ(got.rgba_sets, 1);
            EXPECT_FALSE(got.asked_amiss);
            EXPECT_EQ(first_difference(hf64_of(expected), got.image), "") << "frame " << k;
        }
    }
}

// A failed write fails the call, which stops the rendering, and the frame
// it would have written is not held against: the next starts afresh.
TEST(Hf64Video, AFailedWriteFailsTheCallAndDropsTheHistory) {
    DRAWN_COPIES drawn;
    drawn.allocator = GUARDED_ALLOCATOR::allocator();
    ASSERT_TRUE(call_hf64(&drawn, {1, 10}, 0, scene(0), DEFAULTS).result);
    HF64_HOST failing;
    failing.write_fails = true;
    const HF64_OUTCOME failed = call_hf64(&drawn, {1, 10}, 1, scene(1), DEFAULTS, failing);
    EXPECT_FALSE(failed.result);
    EXPECT_EQ(failed.writes, 1);
    EXPECT_EQ(failed.rgba_sets, 0);
    EXPECT_EQ(first_difference(scene(1).pixels, failed.image), "");

    DRAWN_COPIES fresh;
    const HF64_OUTCOME expected = call_hf64(&fresh, {1, 10}, 2, scene(2), DEFAULTS);
    const HF64_OUTCOME got = call_hf64(&drawn, {1, 10}, 2, scene(2), DEFAULTS);
    EXPECT_TRUE(got.result);
    EXPECT_EQ(first_difference(expected.image, got.image), "");
    DRAWN_COPIES held;
    call_hf64(&held, {1, 10}, 1, scene(1), DEFAULTS);
    EXPECT_NE(
        first_difference(call_hf64(&held, {1, 10}, 2, scene(2), DEFAULTS).image, expected.image),
        "")
        << "the fixture cannot tell a kept history from none";
}

}  // namespace
