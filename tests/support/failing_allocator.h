// An allocator for the core that fails the allocations a test chooses, so
// that the test can see what a call does without its memory.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "reduce/reduce.h"

// Counts the allocations asked of allocator() from 1 and fails the one
// numbered `failing` and every one after it, or with `only_that_one` that one
// alone; 0 fails none.
struct FAILING_ALLOCATOR {
    int allocations = 0;
    int failing = 0;
    bool only_that_one = false;

    varnel::REDUCE_ALLOCATOR allocator() { return {allocate, release, this}; }

    static void* allocate(void* user, size_t bytes) {
        auto* self = static_cast<FAILING_ALLOCATOR*>(user);
        const int k = ++self->allocations;
        const bool fails =
            self->failing != 0 && (self->only_that_one ? k == self->failing : k >= self->failing);
        return fails ? nullptr : std::malloc(bytes);
    }

    static void release(void*, void* block) { std::free(block); }
};

// How many allocations a fresh context makes for the tables of a frame's
// pass, before any history: a test that fails the history alone fails those
// after them.
inline int allocations_of_the_tables() {
    FAILING_ALLOCATOR counting;
    const varnel::REDUCE_ALLOCATOR allocator = counting.allocator();
    varnel::REDUCE_CONTEXT_OWNER context(&allocator);
    varnel::reserve_context(context.get(), 1, false, false);
    return counting.allocations;
}
