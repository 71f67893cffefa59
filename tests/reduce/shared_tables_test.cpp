// Contexts that take turns with one lent set of tables: each gives what it
// gives with tables of its own, and holds only its history.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "reduce/reduce.h"

namespace {

using namespace varnel;

// Noisy frames of N pixels go through pairs of contexts, one borrowing tables and one with its
// own, and both the pixels and the memory held are compared. The frames and masks are pure
// functions of the instance and frame numbers, so both contexts of a pair get identical input.
// Tables are made first, lent before a context's first frame, and released after the contexts that
// borrow them.
constexpr int32_t N = 3000;

// A still scene under fresh noise, so that merging and holding both act;
// every instance has a scene of its own.
std::vector<PIXEL_YC> frame_of(int instance, int32_t frame) {
    // Seeding from both numbers gives each instance and frame its own noise, repeatable from run
    // to run.
    std::mt19937 noise(uint32_t(instance * 7919 + frame));
    std::uniform_int_distribution<int> jitter(-40, 40);
    std::vector<PIXEL_YC> pixels(N);
    for (int32_t i = 0; i < N; ++i) {
        // The base leaves out the frame number, which is what keeps the scene still. For pixel 100
        // of instance 1 it is (3700 + 500) % 3000 = 1200, giving 1200, -500 and 300 before the
        // noise.
        const int base = (i * 37 + instance * 500) % 3000;
        pixels[size_t(i)] = {int16_t(base + jitter(noise)), int16_t(base / 3 - 900 + jitter(noise)),
                             int16_t(600 - base / 4 + jitter(noise))};
    }
    return pixels;
}

// One pixel in five stays out, at places shifted by the instance: 0, 5, 10 for instance 0 and 3,
// 8, 13 for instance 2. The mask is the same in every frame, so a pixel taking part now also did
// before.
std::vector<uint8_t> mask_of(int instance) {
    std::vector<uint8_t> mask(N);
    for (int32_t i = 0; i < N; ++i)
        mask[size_t(i)] = (i + instance) % 5 != 0;
    return mask;
}

bool same(const std::vector<PIXEL_YC>& a, const std::vector<PIXEL_YC>& b) {
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].y != b[i].y || a[i].cb != b[i].cb || a[i].cr != b[i].cr) return false;
    }
    return a.size() == b.size();
}

TEST(SharedTables, ContextsTakingTurnsGiveWhatEachGivesAlone) {
    constexpr int INSTANCES = 3, FRAMES = 5;
    REDUCE_TABLES* tables = make_reduce_tables(HEAP_ALLOCATOR);
    ASSERT_NE(tables, nullptr);
    std::vector<REDUCE_CONTEXT_OWNER> sharing(INSTANCES), alone(INSTANCES);
    for (REDUCE_CONTEXT_OWNER& context : sharing)
        lend_reduce_tables(context.get(), tables);
    // Instances take turns inside each frame, so the other two use the lent tables between one
    // instance's frames, and anything left behind in them could show as a difference.
    for (int32_t frame = 0; frame < FRAMES; ++frame) {
        for (int instance = 0; instance < INSTANCES; ++instance) {
            SCOPED_TRACE(testing::Message() << "instance " << instance << ", frame " << frame);
            // The second instance goes without a mask, the others with one.
            const std::vector<uint8_t> mask = mask_of(instance);
            const uint8_t* taking_part = instance == 1 ? nullptr : mask.data();
            std::vector<PIXEL_YC> shared = frame_of(instance, frame), own = shared;
            REDUCE_STATS shared_stats, own_stats;
            ASSERT_TRUE(reduce_frame(sharing[size_t(instance)].get(), shared.data(), taking_part, N,
                                     DEFAULT_SETTINGS, frame, &shared_stats));
            ASSERT_TRUE(reduce_frame(alone[size_t(instance)].get(), own.data(), taking_part, N,
                                     DEFAULT_SETTINGS, frame, &own_stats));
            EXPECT_TRUE(same(shared, own));
            EXPECT_EQ(shared_stats.pixels_held, own_stats.pixels_held);
            // The first frame has no earlier output to hold against. From the second on, some
            // pixels must be held, or equal counts would prove nothing about holding.
            if (frame > 0) {
                EXPECT_GT(own_stats.pixels_held, 0) << "the scene holds nothing";
            }
        }
    }
    // The owners live until the end of the test, past the release of the tables, so their contexts
    // are let go here while the tables still exist.
    for (REDUCE_CONTEXT_OWNER& context : sharing)
        release_reduce_context(context.get());
    release_reduce_tables(HEAP_ALLOCATOR, tables);
}

// Counts what is held through it.
struct COUNTING {
    size_t held = 0;
    // The requested size is kept in front of the block, because release() is given no size. The
    // count takes in the requested bytes alone, without this header.
    static void* allocate(void* user, size_t bytes) {
        auto* block = static_cast<size_t*>(std::malloc(sizeof(size_t) + bytes));
        if (!block) return nullptr;
        *block = bytes;
        static_cast<COUNTING*>(user)->held += bytes;
        return block + 1;
    }
    static void release(void* user, void* block) {
        if (!block) return;
        size_t* start = static_cast<size_t*>(block) - 1;
        static_cast<COUNTING*>(user)->held -= *start;
        std::free(start);
    }
    // The allocator carries a pointer to this object, which must therefore stay in place and
    // outlive every block taken through it.
    REDUCE_ALLOCATOR allocator() { return {allocate, release, this}; }
};

TEST(SharedTables, AContextLentTablesHoldsOnlyItsHistory) {
    COUNTING with_own, lent;
    const REDUCE_ALLOCATOR own_allocator = with_own.allocator();
    const REDUCE_ALLOCATOR lent_allocator = lent.allocator();
    // The lent tables come from the plain heap, so neither counter sees them.
    REDUCE_TABLES* tables = make_reduce_tables(HEAP_ALLOCATOR);
    ASSERT_NE(tables, nullptr);
    {
        REDUCE_CONTEXT_OWNER own(&own_allocator), borrowing(&lent_allocator);
        lend_reduce_tables(borrowing.get(), tables);
        std::vector<PIXEL_YC> a = frame_of(0, 0), b = a;
        ASSERT_TRUE(reduce_frame(own.get(), a.data(), nullptr, N, DEFAULT_SETTINGS, 0, nullptr));
        ASSERT_TRUE(
            reduce_frame(borrowing.get(), b.data(), nullptr, N, DEFAULT_SETTINGS, 0, nullptr));
        EXPECT_GT(lent.held, 0u);  // the history of N pixels
        // The tables are over a mebibyte; the history of N pixels, kilobytes.
        EXPECT_GT(with_own.held, lent.held + (size_t(1) << 20));
    }
    // Both contexts ended with the block above, so a count other than zero here means memory that
    // was never given back.
    EXPECT_EQ(with_own.held, 0u);
    EXPECT_EQ(lent.held, 0u);
    release_reduce_tables(HEAP_ALLOCATOR, tables);
}

}  // namespace
