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

// The most values a component of a frame counted split spans.
constexpr int32_t SPLIT_SPAN = 8192;

// Split counts are gathered first over the values of the frame before and
// this many beyond them on either side, for the values a frame brings that
// the one before had not; only a frame with values beyond those, such as
// one after a cut, has the rest of its tables read.
constexpr int32_t SPLIT_MARGIN = 256;

VALUE_RANGE widened(const VALUE_RANGE& range) {
    VALUE_RANGE wide;
    for (int c = 0; c < 3; ++c) {
        wide.low[c] = std::max<int32_t>(range.low[c] - SPLIT_MARGIN, INT16_MIN);
        wide.high[c] = std::min<int32_t>(range.high[c] + SPLIT_MARGIN, INT16_MAX);
    }
    return wide;
}

// The sums run in slices of the values, each a piece.
constexpr int SUM_SLICES = MAX_BANDS;
// VALUE_COUNT must be a multiple of SUM_SLICES, or the last values would never be summed.
constexpr int SLICE_VALUES = VALUE_COUNT / SUM_SLICES;

struct SUM_WORK {
    VALUE_COUNTS* total;
    COUNT_TABLE* const* tables;
    uint32_t touched;  // bit k: tables[k] to add
    VALUE_RANGE range;
    bool adding;  // to what total holds; otherwise total starts from zero
};

void sum_slice(void* w, int slice) {
    const SUM_WORK& work = *static_cast<const SUM_WORK*>(w);
    const int begin = slice * SLICE_VALUES, end = begin + SLICE_VALUES;
    if (!work.adding) {
        for (uint32_t* total : {work.total->y, work.total->cb, work.total->cr})
            std::fill(total + begin, total + end, 0u);
    }
    for (uint32_t touched = work.touched; touched; touched &= touched - 1)
        gather_counts(work.tables[std::countr_zero(touched)], begin, end, work.range, work.total);
}

// Clears bit k of bits that bands share; whether it was set.
bool clear_bit(uint32_t* bits, int k) {
    return std::atomic_ref<uint32_t>(*bits).fetch_and(~(1u << k), std::memory_order_relaxed) &
           1u << k;
}

// The frame's first band to take table k zeroes what its layout needs and
// sets the layout. A table is zeroed by a band rather than as it is had, and
// the split counters beyond its whole counts only once a frame is counted
// split, so that the tables of bands that never run at once take no memory,
// nor those of frames counted whole more than whole counts; the whole counts
// the merge read as they were are zeroed on the threads.
void prepare_table(BAND_SCRATCH* scratch, int k) {
    COUNT_TABLE* table = scratch->tables[k];
    if (clear_bit(&scratch->tables_unused, k)) {
        std::memset(&table->whole, 0, sizeof table->whole);
        table->pixels = table->sampled = table->repeated = 0;
        std::atomic_ref<uint32_t>(scratch->tables_whole_only)
            .fetch_or(1u << k, std::memory_order_relaxed);
    } else if (clear_bit(&scratch->tables_read, k)) {
        std::memset(&table->whole, 0, sizeof table->whole);
    }
    table->split = scratch->split;
    if (table->split && clear_bit(&scratch->tables_whole_only, k)) {
        char* counters = reinterpret_cast<char*>(&table->split_counts);
        std::memset(counters + sizeof table->whole, 0,
                    sizeof table->split_counts - sizeof table->whole);
    }
}

// Whether each component's counts within the range add up to `pixels`.
bool all_within(const VALUE_COUNTS& total, const VALUE_RANGE& range, uint64_t pixels) {
    const uint32_t* components[3] = {total.y, total.cb, total.cr};
    for (int c = 0; c < 3; ++c) {
        uint64_t sum = 0;
        for (int32_t v = range.low[c]; v <= range.high[c]; ++v)
            sum += components[c][uint16_t(v)];
        if (sum != pixels) return false;
    }
    return true;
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

// Rounds an even share down to a multiple of grain: 1000 values in 3 bands with grain 16 begin at
// 0, 320 (from 333) and 656 (from 666). The index one past the last band gives n itself, so the
// last band takes the remainder. The product needs 64 bits for large n.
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

COUNT_TABLE* take_count_table(REDUCE_CONTEXT* context) {
    BAND_SCRATCH& scratch = context_tables(context)->bands;
    std::atomic_ref<uint32_t> taken(scratch.tables_taken);
    uint32_t seen = taken.load(std::memory_order_relaxed);
    for (;;) {
        // A band finds a table free: no more bands count at once than there are tables.
        const int table = std::countr_one(seen);
        if (table < scratch.count_tables &&
            taken.compare_exchange_weak(seen, seen | 1u << table, std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
            COUNT_TABLE* counts = scratch.tables[table];
            const uint32_t touched = std::atomic_ref<uint32_t>(scratch.tables_touched)
                                         .fetch_or(1u << table, std::memory_order_relaxed);
            if (!(touched & 1u << table)) prepare_table(&scratch, table);
            return counts;
        }
        if (table >= scratch.count_tables) seen = taken.load(std::memory_order_relaxed);
    }
}

void give_back_count_table(REDUCE_CONTEXT* context, COUNT_TABLE* counts) {
    const BAND_SCRATCH& scratch = context_tables(context)->bands;
    const int table = int(std::find(scratch.tables, scratch.tables + scratch.count_tables, counts) -
                          scratch.tables);
    std::atomic_ref<uint32_t>(context_tables(context)->bands.tables_taken)
        .fetch_and(~(1u << table), std::memory_order_release);
}

bool reserve_band_scratch(REDUCE_CONTEXT* context, int32_t n, bool counting) {
    REDUCE_TABLES* tables = context_tables(context);
    BAND_SCRATCH& scratch = tables->bands;
    // A frame counted but never merged leaves no counts to the next.
    for (uint32_t t = scratch.tables_touched; t; t &= t - 1)
        std::memset(scratch.tables[std::countr_zero(t)], 0, sizeof(COUNT_TABLE));
    scratch.tables_whole_only &= ~scratch.tables_touched;
    scratch.tables_touched = 0;
    const int bands = context_count_bands(context, n);
    const REDUCE_ALLOCATOR& allocator = tables->allocator;
    if (bands > 1 && !scratch.channels) {
        scratch.channels =
            static_cast<CHANNEL_SCRATCH*>(allocate_block(allocator, 2 * sizeof(CHANNEL_SCRATCH)));
        if (!scratch.channels) return false;
    }
    if (!counting) return true;
    // Each table a block of its own, which a crowded 32-bit address space
    // finds more easily than one block of them all.
    for (; scratch.count_tables < bands; ++scratch.count_tables) {
        auto* table = static_cast<COUNT_TABLE*>(allocate_block(allocator, sizeof(COUNT_TABLE)));
        if (!table) return false;
        scratch.tables[scratch.count_tables] = table;
        scratch.tables_unused |= 1u << scratch.count_tables;
    }
    return true;
}

size_t band_scratch_bytes(const REDUCE_CONTEXT* context, int32_t n, bool counting) {
    const int bands = context_count_bands(context, n);
    return (bands > 1 ? 2 * sizeof(CHANNEL_SCRATCH) : 0) +
           (counting ? size_t(bands) * sizeof(COUNT_TABLE) : 0);
}

void release_band_scratch(REDUCE_TABLES* tables) {
    BAND_SCRATCH& scratch = tables->bands;
    for (int t = 0; t < scratch.count_tables; ++t)
        release_block(tables->allocator, scratch.tables[t]);
    release_block(tables->allocator, scratch.channels);
    scratch = NO_BAND_SCRATCH;
}

void count_in_bands(REDUCE_CONTEXT* context, const PIXEL_YC* pixels, const uint8_t* taking_part,
                    int32_t n) {
    auto band = [&](int, int32_t begin, int32_t end) {
        COUNT_TABLE* counts = take_count_table(context);
        add_values(pixels + begin, taking_part ? taking_part + begin : nullptr, end - begin,
                   counts);
        give_back_count_table(context, counts);
    };
    for_each_band(context, n, context_count_bands(context, n), 1, band);
}

void count_values(const PIXEL_YC* pixels, const uint8_t* taking_part, int32_t n,
                  COUNT_TABLE* table) {
    add_values(pixels, taking_part, n, table);
}

const VALUE_COUNTS& sum_band_counts(REDUCE_CONTEXT* context) {
    REDUCE_TABLES* tables = context_tables(context);
    BAND_SCRATCH& scratch = tables->bands;
    const uint32_t touched = scratch.tables_touched;
    scratch.tables_touched = 0;
    uint64_t pixels = 0;
    bool split = false;  // every table of a frame has the same layout
    scratch.sampled = scratch.repeated = 0;
    for (uint32_t t = touched; t; t &= t - 1) {
        COUNT_TABLE& table = *scratch.tables[std::countr_zero(t)];
        pixels += table.pixels;
        scratch.sampled += table.sampled;
        scratch.repeated += table.repeated;
        split = table.split;
        table.pixels = table.sampled = table.repeated = 0;
    }
    if (touched && !split) {
        // The first table's whole counts become the sum, read as they are.
        const int first = std::countr_zero(touched);
        VALUE_COUNTS& total = scratch.tables[first]->whole;
        scratch.tables_read = 1u << first;
        SUM_WORK others = {&total, scratch.tables, touched & (touched - 1), ALL_VALUES, true};
        if (others.touched) run_pieces(context, SUM_SLICES, sum_slice, &others);
        return total;
    }
    SUM_WORK work = {&tables->counts, scratch.tables, touched, widened(scratch.range), false};
    run_pieces(context, SUM_SLICES, sum_slice, &work);
    if (split && !all_within(tables->counts, work.range, pixels)) {
        work.range = ALL_VALUES;
        work.adding = true;
        run_pieces(context, SUM_SLICES, sum_slice, &work);
    }
    return tables->counts;
}

void choose_count_layout(REDUCE_TABLES* tables, const VALUE_RANGE& merged) {
    BAND_SCRATCH& scratch = tables->bands;
    // A frame is counted split when, in the frame before, a quarter of the
    // components sampled repeated the pixel before (two thirds do in camera
    // footage, a tenth in noisy synthetic frames) and each component spanned
    // fewer than SPLIT_SPAN values. Split counts touch up to four times the
    // cache lines of whole ones, which only the runs they no longer wait on
    // repay: values anywhere, or many values and few runs, count faster
    // whole.
    bool split = 4 * uint64_t(scratch.repeated) >= scratch.sampled && scratch.sampled > 0;
    for (int c = 0; c < 3; ++c)
        split &= merged.high[c] - merged.low[c] < SPLIT_SPAN;
    scratch.split = split;
    scratch.range = merged;
}

}  // namespace varnel
