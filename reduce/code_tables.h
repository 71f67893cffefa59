// The tables of code frames, private to the core: made by the first
// reserve_code_context() and kept in the context beside the fixed tables.
#pragma once

#include "reduce/reduce.h"

namespace varnel {

// Releases them with the context.
void release_code_tables(REDUCE_CONTEXT* context);

}  // namespace varnel
