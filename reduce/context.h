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
// and the scratch of its bands with their counting tables, had through the
// tables' own allocator when a frame first needs it. Each pass writes what
// it reads of them before it reads it, so that nothing in them outlasts a
// call.
struct REDUCE_TABLES {
    VALUE_COUNTS counts;  // the frame's, summed from its counting tables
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

// The state, the tables and the scratch of the bands of frames of n pixels,
// with `counting` the counting tables, which code frames, counted by their
// front end, do without; and what they come to, as the allocator is asked.
bool reserve_pass(REDUCE_CONTEXT* context, int32_t n, bool counting);
size_t pass_bytes(const REDUCE_CONTEXT* context, int32_t n, bool counting);

// The tables' VALUE_COUNTS, once reserved: where the counting tables are
// summed, or code frames' counts spread.
VALUE_COUNTS* context_counts(REDUCE_CONTEXT* context);

// merge_values() for a frame's counts, summed.
void merge_summed_values(REDUCE_CONTEXT* context, const VALUE_COUNTS& counts,
                         const REDUCE_SETTINGS& settings, REDUCE_STATS* stats);

// The remapping of the context's last merge, once reserved.
const REMAP_TABLES* context_remap(const REDUCE_CONTEXT* context);

}  // namespace varnel
