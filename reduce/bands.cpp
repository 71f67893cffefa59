// Bands: how many a frame takes, where they begin, how they run, and the
// counting bands' tables.
#include "reduce/bands.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "reduce/context.h"
#include "reduce/count_kernels.h"
#include "reduce/frame_steps.h"

namespace varnel {

namespace {

// The sums run in slices of the values, each a piece.
constexpr int SUM_SLICES = MAX_BANDS;
constexpr int SLICE_VALUES = VALUE_COUNT / SUM_SLICES;

constexpr uint32_t (VALUE_COUNTS::*const COUNT_COMPONENTS[3])[VALUE_COUNT] = {
    &VALUE_COUNTS::y, &VALUE_COUNTS::cb, &VALUE_COUNTS::cr};

struct SUM_WORK {
    VALUE_COUNTS* total;
    VALUE_COUNTS* counts;  // the scratch's tables, table k at k - 1
    uint32_t tables;       // bit k: table k to add
};

void sum_slice(void* w, int slice) {
    const SUM_WORK& work = *static_cast<const SUM_WORK*>(w);
    const int begin = slice * SLICE_VALUES, end = begin + SLICE_VALUES;
    for (const auto component : COUNT_COMPONENTS) {
        uint32_t* total = work.total->*component;
        for (uint32_t tables = work.tables; tables; tables &= tables - 1) {
            uint32_t* band = work.counts[std::countr_zero(tables) - 1].*component;
            for (int v = begin; v < end; ++v) {
                total[v] += band[v];
                band[v] = 0;
            }
        }
    }
}

VALUE_COUNTS* count_table(REDUCE_CONTEXT* context, int table) {
    return table == 0 ? context_counts(context) : &context_tables(context)->bands.counts[table - 1];
}

}  // namespace

void set_reduce_executor(REDUCE_CONTEXT* context, REDUCE_EXECUTOR executor) {
    context_fields(context).executor = executor;
}

void set_reduce_bands(REDUCE_CONTEXT* context, int bands) {
    context_fields(context).bands = std::clamp(bands, 0, MAX_BANDS);
}

int reduce_band_count(const REDUCE_CONTEXT* context, int32_t n) {
    if (context_fields(context).bands > 0) return context_fields(context).bands;
    if (!context_fields(context).executor.run_job) return 1;
    return int(std::clamp<int32_t>(n / BAND_PIXELS, 1, MAX_BANDS));
}

int32_t band_begin(int32_t n, int bands, int band, int32_t grain) {
    if (band >= bands) return n;
    const int64_t even = int64_t(n) * band / bands;
    return int32_t(even - even % grain);
}

void run_pieces(const REDUCE_CONTEXT* context, int pieces, void (*piece)(void* work, int index),
                void* work) {
    if (context_fields(context).executor.run_job && pieces > 1)
        return context_fields(context).executor.run_job(context_fields(context).executor.user,
                                                        pieces, piece, work);
    for (int i = 0; i < pieces; ++i)
        piece(work, i);
}

int context_count_bands(const REDUCE_CONTEXT* context, int32_t n) {
    return std::min(reduce_band_count(context, n), MAX_COUNT_BANDS);
}

VALUE_COUNTS* take_count_table(REDUCE_CONTEXT* context) {
    BAND_SCRATCH& scratch = context_tables(context)->bands;
    std::atomic_ref<uint32_t> taken(scratch.tables_taken);
    uint32_t seen = taken.load(std::memory_order_relaxed);
    for (;;) {
        // A band finds a table free: no more bands count at once than there are tables.
        const int table = std::countr_one(seen);
        if (table <= scratch.count_tables &&
            taken.compare_exchange_weak(seen, seen | 1u << table, std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
            std::atomic_ref<uint32_t>(scratch.tables_touched)
                .fetch_or(1u << table, std::memory_order_relaxed);
            return count_table(context, table);
        }
        if (table > scratch.count_tables) seen = taken.load(std::memory_order_relaxed);
    }
}

void give_back_count_table(REDUCE_CONTEXT* context, VALUE_COUNTS* counts) {
    const int table = counts == context_counts(context)
                          ? 0
                          : int(counts - context_tables(context)->bands.counts) + 1;
    std::atomic_ref<uint32_t>(context_tables(context)->bands.tables_taken)
        .fetch_and(~(1u << table), std::memory_order_release);
}

bool reserve_band_scratch(REDUCE_CONTEXT* context, int32_t n) {
    REDUCE_TABLES* tables = context_tables(context);
    BAND_SCRATCH& scratch = tables->bands;
    // A frame counted but never merged leaves no counts to the next.
    for (uint32_t t = scratch.tables_touched & ~1u; t; t &= t - 1)
        std::memset(&scratch.counts[std::countr_zero(t) - 1], 0, sizeof(VALUE_COUNTS));
    scratch.tables_touched = 0;
    const int bands = context_count_bands(context, n);
    if (bands - 1 > scratch.count_tables) {
        const REDUCE_ALLOCATOR& allocator = tables->allocator;
        if (!scratch.channels) {
            scratch.channels = static_cast<CHANNEL_SCRATCH*>(
                allocate_block(allocator, 2 * sizeof(CHANNEL_SCRATCH)));
            if (!scratch.channels) return false;
        }
        const size_t bytes = size_t(bands - 1) * sizeof(VALUE_COUNTS);
        auto* counts = static_cast<VALUE_COUNTS*>(allocate_block(allocator, bytes));
        if (!counts) return false;
        std::memset(counts, 0, bytes);
        release_block(allocator, scratch.counts);
        scratch.counts = counts;
        scratch.count_tables = bands - 1;
    }
    return true;
}

size_t band_scratch_bytes(const REDUCE_CONTEXT* context, int32_t n) {
    const int tables = context_count_bands(context, n) - 1;
    return tables > 0 ? 2 * sizeof(CHANNEL_SCRATCH) + size_t(tables) * sizeof(VALUE_COUNTS) : 0;
}

void release_band_scratch(REDUCE_TABLES* tables) {
    BAND_SCRATCH& scratch = tables->bands;
    release_block(tables->allocator, scratch.counts);
    release_block(tables->allocator, scratch.channels);
    scratch = NO_BAND_SCRATCH;
}

void count_in_bands(REDUCE_CONTEXT* context, const PIXEL_YC* pixels, const uint8_t* taking_part,
                    int32_t n) {
    std::memset(context_counts(context), 0, sizeof(VALUE_COUNTS));
    auto band = [&](int, int32_t begin, int32_t end) {
        VALUE_COUNTS* counts = take_count_table(context);
        add_values(pixels + begin, taking_part ? taking_part + begin : nullptr, end - begin,
                   counts);
        give_back_count_table(context, counts);
    };
    for_each_band(context, n, context_count_bands(context, n), 1, band);
}

void count_values(const PIXEL_YC* pixels, const uint8_t* taking_part, int32_t n,
                  VALUE_COUNTS* counts) {
    add_values(pixels, taking_part, n, counts);
}

void sum_band_counts(REDUCE_CONTEXT* context) {
    BAND_SCRATCH& scratch = context_tables(context)->bands;
    SUM_WORK work = {context_counts(context), scratch.counts, scratch.tables_touched & ~1u};
    scratch.tables_touched = 0;
    if (work.tables) run_pieces(context, SUM_SLICES, sum_slice, &work);
}

}  // namespace varnel
