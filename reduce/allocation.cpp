/*
 * Starts the shared allocator on malloc and free, which accepts null.
 */
#include "reduce/allocation.h"

#include <cstdlib>

REDUCE_ALLOCATOR reduce_allocator = {std::malloc, std::free};
