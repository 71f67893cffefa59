// What a reserve takes, told before it is asked for: the sum of the blocks a
// context's allocator hands out, for fresh contexts and grown ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "reduce/reduce.h"
#include "threads/worker_pool.h"

namespace {

using namespace varnel;

// Counts the bytes it has out.
struct COUNTING_ALLOCATOR {
    size_t held = 0;
    std::map<void*, size_t> blocks;

    REDUCE_ALLOCATOR allocator() { return {allocate, release, this}; }

    static void* allocate(void* user, size_t bytes) {
        auto* self = static_cast<COUNTING_ALLOCATOR*>(user);
        void* block = std::malloc(bytes);
        self->blocks[block] = bytes;
        self->held += bytes;
        return block;
    }
    static void release(void* user, void* block) {
        if (!block) return;
        auto* self = static_cast<COUNTING_ALLOCATOR*>(user);
        self->held -= self->blocks.at(block);
        self->blocks.erase(block);
        std::free(block);
    }
};

TEST(ReservedContextBytes, AreWhatTheReserveTakes) {
    const struct {
        int32_t first_n;  // 0 for a context reserved once
        int32_t n;
        bool time_axis;
        bool masked;
    } cases[] = {
        {0, 1, false, false},    {0, 1, true, false},           {0, 1, true, true},
        {0, 1000, true, true},   {0, 1920 * 1080, true, false}, {0, 0, true, true},
        {100, 4000, true, true},  // grown
        {4000, 100, true, true},  // kept at the larger room
    };
    REDUCE_TABLES* tables = make_reduce_tables(HEAP_ALLOCATOR);
    ASSERT_NE(tables, nullptr);
    // Each case with tables of the context's own, and lent tables, on one
    // thread and in bands on two.
    varnel::WORKER_POOL pool(2);
    for (const auto& c : cases)
        for (REDUCE_TABLES* lent : {static_cast<REDUCE_TABLES*>(nullptr), tables})
            for (const bool in_bands : {false, true}) {
                COUNTING_ALLOCATOR counting;
                const REDUCE_ALLOCATOR allocator = counting.allocator();
                REDUCE_CONTEXT context = make_reduce_context(&allocator);
                lend_reduce_tables(&context, lent);
                if (in_bands) set_reduce_executor(&context, pool.executor());
                if (c.first_n) {
                    ASSERT_TRUE(reserve_context(&context, c.first_n, c.time_axis, c.masked));
                }
                ASSERT_TRUE(reserve_context(&context, c.n, c.time_axis, c.masked));
                const int32_t room = std::max(c.first_n, c.n);
                EXPECT_EQ(counting.held,
                          reserved_context_bytes(&context, room, c.time_axis, c.masked))
                    << c.first_n << " then " << c.n << " pixels, time axis " << c.time_axis
                    << ", masked " << c.masked << ", tables lent " << (lent != nullptr)
                    << ", in bands " << in_bands;
                release_reduce_context(&context);
                EXPECT_EQ(counting.held, 0u);
            }
    release_reduce_tables(HEAP_ALLOCATOR, tables);
}

// The scratch of bands on several threads is the tables' too: a front end
// that lends one set to many instances keeps it once, not per instance.
TEST(ReservedContextBytes, LentTablesCarryTheBandsScratch) {
    constexpr int32_t N = 1920 * 1080;
    COUNTING_ALLOCATOR lender;
    REDUCE_TABLES* tables = make_reduce_tables(lender.allocator());
    ASSERT_NE(tables, nullptr);
    const size_t tables_alone = lender.held;
    varnel::WORKER_POOL pool(2);
    size_t held[2];
    for (const bool in_bands : {false, true}) {
        COUNTING_ALLOCATOR counting;
        const REDUCE_ALLOCATOR allocator = counting.allocator();
        REDUCE_CONTEXT context = make_reduce_context(&allocator);
        lend_reduce_tables(&context, tables);
        if (in_bands) set_reduce_executor(&context, pool.executor());
        ASSERT_TRUE(reserve_context(&context, N, true, true));
        held[in_bands] = counting.held;
        release_reduce_context(&context);
    }
    EXPECT_EQ(held[true], held[false]) << "the instance kept scratch of its own";
    EXPECT_GT(lender.held, tables_alone) << "the tables got no room for the bands";
    release_reduce_tables(lender.allocator(), tables);
    EXPECT_EQ(lender.held, 0u);
}

}  // namespace
