// A context's life: made with nothing, grown by the reserves of its calls,
// and released as a whole.
#include "reduce/context.h"

#include <cstdlib>

#include "reduce/code_tables.h"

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
    release_code_tables(context);
    release_block(context->allocator, state);
    context->state = nullptr;
}

bool reserve_context(REDUCE_CONTEXT* context, int32_t n, bool time_axis, bool masked) {
    if (!context->state) {
        auto* state =
            static_cast<REDUCE_STATE*>(allocate_block(context->allocator, sizeof(REDUCE_STATE)));
        if (!state) return false;
        state->history = EMPTY_HISTORY;
        state->code_tables = nullptr;
        context->state = state;
    }
    return !time_axis || n <= 0 ||
           reserve_history(&context->state->history, size_t(n), masked, context->allocator);
}

VALUE_COUNTS* context_counts(REDUCE_CONTEXT* context) {
    return &context->state->tables.counts;
}

const REMAP_TABLES* context_remap(const REDUCE_CONTEXT* context) {
    return &context->state->tables.remap;
}

}  // namespace varnel
