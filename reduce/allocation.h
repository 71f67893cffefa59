// Every allocation of the filter goes through reduce_allocator, so that a test
// can make one fail and see that nothing was touched.
#pragma once

#include <cstddef>

struct REDUCE_ALLOCATOR {
    void* (*allocate)(size_t bytes);  // null when the memory cannot be had
    void (*release)(void* block);     // accepts null
};

extern REDUCE_ALLOCATOR reduce_allocator;
