// The mask of the pixels taking part: those outside it are not counted, not
// changed, never held, and stored as they are; a pixel is held only where it
// and the stored pixel both took part. The literal reference merges the
// pixels taking part, gathered into a frame of their own, and holds them as
// its slots' masks say. A front end that counts the values itself, as it
// converts its samples, gets the same through the steps of reduce_frame(),
// whether it counts into one table or into a table per counting band. Every
// way runs on the caller's thread and in bands on threads of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "reduce/frame_steps.h"
#include "reduce/reduce.h"
#include "tests/reference/literal_time_axis.h"
#include "tests/support/pixel_difference.h"
#include "threads/worker_pool.h"

namespace {

using namespace varnel;

using FRAME = std::vector<PIXEL_YC>;
using MASK = std::vector<uint8_t>;

constexpr int32_t N = 3000;
constexpr REDUCE_SETTINGS SETTINGS = {60, 60, 60, 60, true};

// A noisy frame around a few levels, so that merging and holding both act;
// `step` moves it a little from frame to frame.
FRAME make_frame(std::mt19937& rng, int step) {
    std::uniform_int_distribution<int> level(0, 5), noise(-40, 40);
    FRAME frame(N);
    for (PIXEL_YC& p : frame) {
        const int base = 300 * level(rng) + 10 * step;
        p = {int16_t(base + noise(rng)), int16_t(base / 2 + noise(rng)),
             int16_t(-base + noise(rng))};
    }
    return frame;
}

// 1 for about `share` of the pixels; 0 and 1 give none and all.
MASK make_mask(std::mt19937& rng, double share) {
    std::bernoulli_distribution taking(share);
    MASK mask(N);
    for (uint8_t& m : mask)
        m = taking(rng) ? 1 : 0;
    return mask;
}

struct MASKED_SEQUENCE {
    const char* name;
    std::vector<double> shares;  // per frame; a negative share is a frame without a mask
};

const MASKED_SEQUENCE SEQUENCES[] = {
    {"no pixel takes part", {0.0, 0.0}},
    {"every pixel takes part", {1.0, 1.0, 1.0}},
    {"half, changing from frame to frame", {0.5, 0.5, 0.5, 0.5}},
    {"mostly", {0.9, 0.95, 0.9}},
    {"without a mask, then with one", {-1, 0.5, -1, 0.7}},
    {"with a mask, then without", {0.6, -1, 0.6, -1}},
};

// reduce_frame() in its steps, the counting done as a front end does it.
bool counted_by_the_front_end(REDUCE_CONTEXT* context, PIXEL_YC* pixels, const uint8_t* mask,
                              int32_t n, const REDUCE_SETTINGS& settings, int32_t frame,
                              REDUCE_STATS* stats) {
    if (!reserve_context(context, n, settings.time_axis, mask != nullptr)) return false;
    COUNT_TABLE* counts = take_count_table(context);
    count_values(pixels, mask, n, counts);
    give_back_count_table(context, counts);
    merge_values(context, settings, stats);
    stats->pixels_held = apply_remap(context, pixels, mask, n, settings, frame);
    return true;
}

// The same with the pixels counted in bands, the last band first, each into
// a table it takes and, but for every third band, gives back at once, so
// that the bands hold several tables at a time as threads do.
bool counted_in_bands_by_the_front_end(REDUCE_CONTEXT* context, PIXEL_YC* pixels,
                                       const uint8_t* mask, int32_t n,
                                       const REDUCE_SETTINGS& settings, int32_t frame,
                                       REDUCE_STATS* stats) {
    if (!reserve_context(context, n, settings.time_axis, mask != nullptr)) return false;
    const int bands = context_count_bands(context, n);
    std::vector<COUNT_TABLE*> held;
    for (int band = bands - 1; band >= 0; --band) {
        COUNT_TABLE* counts = take_count_table(context);
        const int32_t begin = band_begin(n, bands, band);
        count_values(pixels + begin, mask ? mask + begin : nullptr,
                     band_begin(n, bands, band + 1) - begin, counts);
        if (band % 3 == 0) {
            held.push_back(counts);
        } else {
            give_back_count_table(context, counts);
        }
    }
    for (COUNT_TABLE* counts : held)
        give_back_count_table(context, counts);
    merge_values(context, settings, stats);
    stats->pixels_held = apply_remap(context, pixels, mask, n, settings, frame);
    return true;
}

const struct {
    const char* name;
    decltype(&reduce_frame) filter;
} FILTERS[] = {
    {"reduce_frame", reduce_frame},
    {"counted by the front end", counted_by_the_front_end},
    {"counted in bands by the front end", counted_in_bands_by_the_front_end},
};

// 0: the caller's thread alone, as one band.
constexpr int BAND_COUNTS[] = {0, 1, 2, 7, 64};

varnel::WORKER_POOL& banding_threads() {
    static varnel::WORKER_POOL pool(3);
    return pool;
}

void use_bands(REDUCE_CONTEXT* context, int bands) {
    if (bands == 0) return;
    set_reduce_executor(context, banding_threads().executor());
    set_reduce_bands(context, bands);
}

TEST(TakingPart, MatchesTheReferenceOverSequences) {
    for (const auto& [filter_name, filter] : FILTERS) {
        for (const MASKED_SEQUENCE& s : SEQUENCES) {
            for (const int bands : BAND_COUNTS) {
                SCOPED_TRACE(testing::Message()
                             << s.name << ", " << filter_name << ", " << bands << " bands");
                std::mt19937 rng(7);
                REDUCE_CONTEXT_OWNER context;
                use_bands(context.get(), bands);
                LITERAL_HISTORY history;
                for (size_t f = 0; f < s.shares.size(); ++f) {
                    const FRAME input = make_frame(rng, int(f));
                    const MASK mask = make_mask(rng, std::max(0.0, s.shares[f]));
                    const MASK* used = s.shares[f] < 0 ? nullptr : &mask;
                    FRAME expected = input, got = input;
                    const int64_t held =
                        literal_filter_frame(expected.data(), N, SETTINGS, int32_t(f), &history,
                                             used ? used->data() : nullptr);
                    REDUCE_STATS stats;
                    ASSERT_TRUE(filter(context.get(), got.data(), used ? used->data() : nullptr, N,
                                       SETTINGS, int32_t(f), &stats));
                    ASSERT_EQ(first_difference(expected.data(), got.data(), N), "")
                        << "frame " << f;
                    EXPECT_EQ(stats.pixels_held, held) << "frame " << f;
                    if (f > 0 && s.shares[f] > 0.4 && s.shares[f - 1] > 0.4) {
                        EXPECT_GT(held, 0) << "frame " << f << " holds nothing to compare";
                    }
                }
            }
        }
    }
}

// A frame without a mask, larger than the frame with one before it, is held
// against that frame's mask and, beyond it, as if every stored pixel took part.
TEST(TakingPart, LargerFrameWithoutAMaskAfterOneWithIt) {
    std::mt19937 rng(17);
    const FRAME first = make_frame(rng, 0), second = make_frame(rng, 1);
    const MASK mask = make_mask(rng, 0.5);
    const int32_t smaller = N / 3;
    LITERAL_HISTORY history;
    REDUCE_CONTEXT_OWNER context;
    FRAME expected = first, got = first;
    literal_filter_frame(expected.data(), smaller, SETTINGS, 0, &history, mask.data());
    ASSERT_TRUE(
        reduce_frame(context.get(), got.data(), mask.data(), smaller, SETTINGS, 0, nullptr));
    expected = second;
    got = second;
    const int32_t held = literal_filter_frame(expected.data(), N, SETTINGS, 1, &history);
    REDUCE_STATS stats;
    ASSERT_TRUE(reduce_frame(context.get(), got.data(), nullptr, N, SETTINGS, 1, &stats));
    EXPECT_EQ(first_difference(expected.data(), got.data(), N), "");
    EXPECT_EQ(stats.pixels_held, held);
}

// Values outside the mask are neither counted nor changed: a frame whose
// pixels outside it are changed at will filters its other pixels the same.
TEST(TakingPart, PixelsOutsideTheMaskAreNotCounted) {
    std::mt19937 rng(11);
    const FRAME input = make_frame(rng, 0);
    const MASK mask = make_mask(rng, 0.5);
    FRAME disturbed = input;
    for (int32_t i = 0; i < N; ++i)
        if (!mask[size_t(i)]) disturbed[size_t(i)] = {int16_t(i), int16_t(-i), int16_t(3 * i)};
    REDUCE_SETTINGS settings = SETTINGS;
    settings.time_axis = false;
    FRAME a = input, b = disturbed;
    REDUCE_CONTEXT_OWNER context;
    ASSERT_TRUE(reduce_frame(context.get(), a.data(), mask.data(), N, settings, 0, nullptr));
    ASSERT_TRUE(reduce_frame(context.get(), b.data(), mask.data(), N, settings, 0, nullptr));
    for (int32_t i = 0; i < N; ++i) {
        const size_t p = size_t(i);
        const PIXEL_YC expected = mask[p] ? a[p] : disturbed[p];
        ASSERT_EQ(first_difference(&expected, &b[p], 1), "") << "pixel " << i;
    }
}

// A front end that counted a frame in bands and then gave up on it, never
// merging, leaves nothing to the next frame's counts.
TEST(TakingPart, CountsOfAFrameNeverMergedAreForgotten) {
    std::mt19937 rng(13);
    const FRAME input = make_frame(rng, 0);
    REDUCE_SETTINGS settings = SETTINGS;
    settings.time_axis = false;
    FRAME expected = input, got = input;
    REDUCE_CONTEXT_OWNER fresh, context;
    use_bands(context.get(), 7);
    ASSERT_TRUE(reserve_context(context.get(), N, false, false));
    FRAME shifted = input;
    for (PIXEL_YC& p : shifted)
        p.y = int16_t(p.y + 7);
    COUNT_TABLE* first = take_count_table(context.get());
    COUNT_TABLE* second = take_count_table(context.get());
    count_values(shifted.data(), nullptr, N, second);
    give_back_count_table(context.get(), second);
    give_back_count_table(context.get(), first);
    ASSERT_TRUE(reduce_frame(fresh.get(), expected.data(), nullptr, N, settings, 0, nullptr));
    ASSERT_TRUE(reduce_frame(context.get(), got.data(), nullptr, N, settings, 0, nullptr));
    EXPECT_EQ(first_difference(expected.data(), got.data(), N), "");
}

}  // namespace
