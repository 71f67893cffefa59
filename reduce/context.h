// What a context holds: the tables of a frame's pass apart from the history
// that the time axis carries from one frame to the next. The state is made
// by the first reserve and goes with the context's release.
#pragma once

#include "reduce/bands.h"
#include "reduce/counting.h"
#include "reduce/history.h"
#include "reduce/reduce.h"
#include "reduce/reduce_channel.h"
#include "reduce/remap.h"

namespace varnel {

// The context's fields, for the core's own code.
inline REDUCE_CONTEXT_FIELDS& context_fields(REDUCE_CONTEXT* context) {
    return context->fields_;
}
inline const REDUCE_CONTEXT_FIELDS& context_fields(const REDUCE_CONTEXT* context) {
    return context->fields_;
}

// The tables of a frame's pass, about 1.9 MiB whatever the frame's size,
// and the scratch of its bands, had through the tables' own allocator when a
// frame first needs it. Each pass writes what it reads of them before it
// reads it, so that nothing in them outlasts a call.
struct REDUCE_TABLES {
    VALUE_COUNTS counts;
    REMAP_TABLES remap;
    CHANNEL_SCRATCH channel;
    REDUCE_ALLOCATOR allocator;  // the tables' and the scratch's
    BAND_SCRATCH bands;
};
static_assert(sizeof(REDUCE_TABLES) < 2 * 1024 * 1024);

struct CODE_TABLES;  // the tables of code frames, private to their code

struct REDUCE_STATE {
    TIME_AXIS_HISTORY history;  // per instance: the frames held against
    REDUCE_TABLES* own_tables;  // per call, for a context that is lent none
    CODE_TABLES* code_tables;   // made by the first code frame, kept until released
};

// The tables the context's calls use, once reserved.
inline REDUCE_TABLES* context_tables(const REDUCE_CONTEXT* context) {
    return context_fields(context).lent_tables ? context_fields(context).lent_tables
                                               : context_fields(context).state->own_tables;
}

// merge_values() for counts that are all in band 0's table.
void merge_summed_values(REDUCE_CONTEXT* context, const REDUCE_SETTINGS& settings,
                         REDUCE_STATS* stats);

// The remapping of the context's last merge, once reserved.
const REMAP_TABLES* context_remap(const REDUCE_CONTEXT* context);

}  // namespace varnel
