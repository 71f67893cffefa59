// A context's life: made with nothing, grown by the reserves of its calls,
// and released as a whole.
#include "reduce/context.h"

#include <cstdlib>

#include "reduce/coded_frame.h"

namespace varnel {

void* heap_allocate(void*, size_t bytes) {
    return std::malloc(bytes);
}

void heap_release(void*, void* block) {
    std::free(block);
}

REDUCE_CONTEXT make_reduce_context(const REDUCE_ALLOCATOR* allocator) {
    return {allocator ? *allocator : HEAP_ALLOCATOR, nullptr};
}

void release_reduce_context(REDUCE_CONTEXT* context) {
    REDUCE_STATE* state = context->state;
    if (!state) return;
    release_history(&state->history, context->allocator);
    release_coded_tables(context);
    release_block(context->allocator, state);
    context->state = nullptr;
}

bool reserve_context(REDUCE_CONTEXT* context, int32_t n, bool time_axis, bool masked) {
    if (!context->state) {
        auto* state =
            static_cast<REDUCE_STATE*>(allocate_block(context->allocator, sizeof(REDUCE_STATE)));
        if (!state) return false;
        state->history = EMPTY_HISTORY;
        state->coded = nullptr;
        context->state = state;
    }
    return !time_axis || n <= 0 ||
           reserve_history(&context->state->history, size_t(n), masked, context->allocator);
}

size_t reserved_context_bytes(int32_t n, bool time_axis, bool masked) {
    const size_t slot_bytes = sizeof(PIXEL_YC) + (masked ? 1 : 0);
    const size_t history = time_axis && n > 0 ? 2 * size_t(n) * slot_bytes : 0;
    return sizeof(REDUCE_STATE) + history;
}

VALUE_COUNTS* context_counts(REDUCE_CONTEXT* context) {
    return &context->state->tables.counts;
}

const REMAP_TABLES* context_remap(const REDUCE_CONTEXT* context) {
    return &context->state->tables.remap;
}

}  // namespace varnel
