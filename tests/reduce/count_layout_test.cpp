// Frames counted in split counts, as a context counts a frame after one with
// runs of equal values whose components each spanned few values, give what
// whole counts give: the frame may hold values beyond those of the frame
// before, near them or far, which its counts are gathered over first, it may
// have a mask, and a frame of values anywhere, or one without runs, takes the
// next frame back to whole counts. Each frame of a sequence, the time axis
// off, against the same frame on a fresh context, whose first frame is
// counted whole; on the caller's thread, where the merge reads a whole count
// table as it is, and in bands on threads, from tables that held anything
// when they were had.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "reduce/context.h"
#include "reduce/frame_steps.h"
#include "reduce/reduce.h"
#include "tests/support/pixel_difference.h"
#include "threads/worker_pool.h"

namespace {

using namespace varnel;

constexpr int32_t N = 20011;

struct FRAME_KIND {
    const char* name;
    int base;  // each component's values are base to base + span - 1, kept to 16 bits
    int span;
    bool runs;    // two pixels in three repeat the pixel before
    bool masked;  // one pixel in five does not take part
    bool split;   // whether the frame is counted split
};

const FRAME_KIND SEQUENCE[] = {
    {"a first frame", -150, 300, true, false, false},
    {"the same values", -150, 300, true, false, true},
    {"values beyond the last frame's", 20000, 300, true, false, true},
    {"values partly beyond", 20200, 4000, true, false, true},
    {"values a little beyond", 20100, 4200, true, false, true},
    {"masked", 20200, 4000, true, true, true},
    {"values anywhere", -32768, 65536, true, false, true},
    {"few values after values anywhere", 0, 50, true, false, false},
    {"few values without runs", 10, 50, false, true, true},
    {"few values after a frame without runs", 10, 50, true, false, false},
};

std::vector<PIXEL_YC> make_frame(std::mt19937& rng, const FRAME_KIND& kind) {
    std::vector<PIXEL_YC> frame(N);
    const auto value = [&] { return int16_t(kind.base + int(rng() % uint32_t(kind.span))); };
    for (int32_t i = 0; i < N; ++i) {
        if (kind.runs && i > 0 && rng() % 3 != 0) {
            frame[size_t(i)] = frame[size_t(i) - 1];
        } else {
            frame[size_t(i)] = {value(), value(), value()};
        }
    }
    return frame;
}

std::vector<uint8_t> make_mask(std::mt19937& rng) {
    std::vector<uint8_t> mask(N);
    for (uint8_t& m : mask)
        m = rng() % 5 != 0;
    return mask;
}

void expect_same_stats(const REDUCE_STATS& expected, const REDUCE_STATS& got) {
    const CHANNEL_COUNTS REDUCE_STATS::*components[] = {&REDUCE_STATS::y, &REDUCE_STATS::cb,
                                                        &REDUCE_STATS::cr};
    for (const auto component : components) {
        EXPECT_EQ((got.*component).values_before, (expected.*component).values_before);
        EXPECT_EQ((got.*component).values_after, (expected.*component).values_after);
    }
}

// 0: the caller's thread alone, as one band.
constexpr int BAND_COUNTS[] = {0, 3, 7};

// Blocks that hold anything but zeros when had, as an allocator may hand
// them out: the core must zero whatever of them it counts into.
void* dirty_block(void*, size_t bytes) {
    void* block = std::malloc(bytes);
    if (block) std::memset(block, 0xA5, bytes);
    return block;
}

void release_dirty_block(void*, void* block) {
    std::free(block);
}

constexpr REDUCE_ALLOCATOR DIRTY_ALLOCATOR = {dirty_block, release_dirty_block, nullptr};

TEST(CountLayout, SplitCountsGiveWhatWholeCountsGive) {
    varnel::WORKER_POOL pool(3);
    REDUCE_SETTINGS settings = {30, 40, 40, 60, false};
    for (const int bands : BAND_COUNTS) {
        const auto use_bands = [&](REDUCE_CONTEXT* context) {
            if (bands == 0) return;
            set_reduce_executor(context, pool.executor());
            set_reduce_bands(context, bands);
        };
        REDUCE_CONTEXT_OWNER context(&DIRTY_ALLOCATOR);
        use_bands(context.get());
        std::mt19937 rng(7);
        int32_t number = 0;
        for (const FRAME_KIND& kind : SEQUENCE) {
            SCOPED_TRACE(testing::Message() << kind.name << ", " << bands << " bands");
            const std::vector<PIXEL_YC> input = make_frame(rng, kind);
            const std::vector<uint8_t> mask = kind.masked ? make_mask(rng) : std::vector<uint8_t>();
            const uint8_t* taking_part = kind.masked ? mask.data() : nullptr;
            // The layout the frames before chose, or none yet on a fresh context.
            const bool split =
                context_fields(context.get()).state && context_tables(context.get())->bands.split;
            EXPECT_EQ(split, kind.split);
            REDUCE_CONTEXT_OWNER fresh;
            use_bands(fresh.get());
            std::vector<PIXEL_YC> expected = input, got = input;
            REDUCE_STATS expected_stats, got_stats;
            ASSERT_TRUE(reduce_frame(fresh.get(), expected.data(), taking_part, N, settings, number,
                                     &expected_stats));
            ASSERT_TRUE(reduce_frame(context.get(), got.data(), taking_part, N, settings, number++,
                                     &got_stats));
            EXPECT_EQ(first_difference(expected.data(), got.data(), N), "");
            expect_same_stats(expected_stats, got_stats);
        }
    }
}

}  // namespace
