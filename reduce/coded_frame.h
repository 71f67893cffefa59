// Coded frames' tables, kept in the context beside the fixed ones.
#pragma once

#include "reduce/reduce.h"

namespace varnel {

void release_coded_tables(REDUCE_CONTEXT* context);

}  // namespace varnel
