// A context's life: made with nothing, grown by the reserves of its calls,
// and released as a whole.
#include "reduce/context.h"

#include "reduce/code_tables.h"

namespace varnel {

// Builds a context that owns no memory until its first reserve, which makes the state block and,
// unless tables are lent, the context's own tables. Later reserves reuse both, and the release
// frees them together with the history. Calls that read tables take lent ones before own ones, so
// a reserve must succeed before the counts or remapping are asked for.
REDUCE_CONTEXT make_reduce_context(const REDUCE_ALLOCATOR* allocator) {
    REDUCE_CONTEXT context;
    context_fields(&context) = {
        allocator ? *allocator : HEAP_ALLOCATOR, nullptr, nullptr, {nullptr, nullptr}, 0};
    return context;
}

REDUCE_TABLES* make_reduce_tables(const REDUCE_ALLOCATOR& allocator) {
    auto* tables = static_cast<REDUCE_TABLES*>(allocate_block(allocator, sizeof(REDUCE_TABLES)));
    if (tables) {
        // Only these two fields are set; the counts and remapping stay uninitialised, since each
        // pass writes them before reading.
        tables->allocator = allocator;
        tables->bands = NO_BAND_SCRATCH;
    }
    return tables;
}

void release_reduce_tables(const REDUCE_ALLOCATOR& allocator, REDUCE_TABLES* tables) {
    if (!tables) return;
    release_band_scratch(tables);
    release_block(allocator, tables);
}

// Stores only the pointer, which release never frees. Passing null returns the context to its own
// tables, which the next reserve makes if they don't exist yet.
void lend_reduce_tables(REDUCE_CONTEXT* context, REDUCE_TABLES* tables) {
    context_fields(context).lent_tables = tables;
}

void release_reduce_context(REDUCE_CONTEXT* context) {
    REDUCE_STATE* state = context_fields(context).state;
    if (!state) return;
    release_history(&state->history, context_fields(context).allocator);
    release_code_tables(context);
    release_reduce_tables(context_fields(context).allocator, state->own_tables);
    // The state goes last because it holds the history and the pointer to the own tables.
    release_block(context_fields(context).allocator, state);
    // Makes a second release do nothing and lets a later reserve start afresh.
    context_fields(context).state = nullptr;
}

bool reserve_pass(REDUCE_CONTEXT* context, int32_t n, bool counting) {
    if (!context_fields(context).state) {
        auto* made = static_cast<REDUCE_STATE*>(
            allocate_block(context_fields(context).allocator, sizeof(REDUCE_STATE)));
        if (!made) return false;
        *made = {EMPTY_HISTORY, nullptr, nullptr};
        context_fields(context).state = made;
    }
    REDUCE_STATE* state = context_fields(context).state;
    if (!context_fields(context).lent_tables && !state->own_tables) {
        state->own_tables = make_reduce_tables(context_fields(context).allocator);
        // The state stays in the context after this failure, so a retry resumes here and release
        // still frees it.
        if (!state->own_tables) return false;
    }
    return reserve_band_scratch(context, n, counting);
}

size_t pass_bytes(const REDUCE_CONTEXT* context, int32_t n, bool counting) {
    const size_t tables = context_fields(context).lent_tables
                              ? 0
                              : sizeof(REDUCE_TABLES) + band_scratch_bytes(context, n, counting);
    return sizeof(REDUCE_STATE) + tables;
}

bool reserve_context(REDUCE_CONTEXT* context, int32_t n, bool time_axis, bool masked) {
    if (!reserve_pass(context, n, true)) return false;
    // If only the history fails, the result is false but the pass stays reserved.
    return !time_axis || n <= 0 ||
           reserve_history(&context_fields(context).state->history, size_t(n), masked,
                           context_fields(context).allocator);
}

size_t reserved_context_bytes(const REDUCE_CONTEXT* context, int32_t n, bool time_axis,
                              bool masked) {
    const size_t slot_bytes = sizeof(PIXEL_YC) + (masked ? 1 : 0);
    // Two slots: 1000 masked pixels of six bytes take 2 * 1000 * 7 = 14000 bytes. Widening n first
    // keeps the product out of 32-bit arithmetic.
    const size_t history = time_axis && n > 0 ? 2 * size_t(n) * slot_bytes : 0;
    return pass_bytes(context, n, true) + history;
}

VALUE_COUNTS* context_counts(REDUCE_CONTEXT* context) {
    return &context_tables(context)->counts;
}

const REMAP_TABLES* context_remap(const REDUCE_CONTEXT* context) {
    return &context_tables(context)->remap;
}

}  // namespace varnel
