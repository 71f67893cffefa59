// Coded frames through the filter: their code counts become value counts for
// the merge passes, whose remapping then turns back into codes for the time
// axis to apply.
#include "reduce/coded_frame.h"

#include <algorithm>
#include <cstring>

#include "reduce/coded_hold_kernels.h"
#include "reduce/context.h"
#include "reduce/history.h"

namespace varnel {

// Filters a whole coded frame in three steps that share these tables through the context's state.
// The reserve stores the codes' meanings, merge_coded_values() passes the counts through the merge
// as values and leaves a remapping in codes, and apply_coded_time_axis() uses that remapping on
// the pixels and the history. Each step relies on the one before it.
struct CODED_TABLES {
    CODE_VALUES values;  // what the codes of the context's frames stand for
    CODE_REMAP remap;    // the last merge's, in codes
    CODE_HOLD_TABLES hold;
};

namespace {

// Both slots are checked, and only coded ones lose their frame; their number is reset while their
// planes stay as they are.
void forget_coded_frames(TIME_AXIS_HISTORY* history) {
    for (FRAME_HISTORY* slot : {&history->history_a, &history->history_b})
        if (slot->coded) slot->frame = NO_FRAME;
}

// Each code writes a different entry because the values ascend strictly, so nothing is
// overwritten. The cast maps the int16_t range onto indices 0 to 65535, with -2 at 65534.
void spread_counts(const uint32_t* code_counts, const int16_t* values, uint32_t* value_counts) {
    for (int code = 0; code < CODE_COUNT; ++code)
        value_counts[uint16_t(values[code])] = code_counts[code];
}

// Every value a counted code's pixels take is the value of a counted code.
void remap_codes(const uint32_t* code_counts, const int16_t* values, const int16_t* value_remap,
                 uint8_t* code_remap) {
    for (int code = 0; code < CODE_COUNT; ++code) {
        // No pixel has this code, so it maps to itself and the merge's entry for its value is
        // never read.
        if (!code_counts[code]) {
            code_remap[code] = uint8_t(code);
            continue;
        }
        const int16_t taken = value_remap[uint16_t(values[code])];
        // This inverts the values table by binary search. With values 5, 9 and 14 at the start, a
        // code whose value is merged into 14 gets index 2.
        code_remap[code] = uint8_t(std::lower_bound(values, values + CODE_COUNT, taken) - values);
    }
}

}  // namespace

bool reserve_coded_context(REDUCE_CONTEXT* context, int32_t n, const CODE_VALUES& values,
                           bool time_axis) {
    if (!reserve_context(context, n, false, false)) return false;
    REDUCE_STATE* state = context->state;
    if (!state->coded) {
        state->coded =
            static_cast<CODED_TABLES*>(allocate_block(context->allocator, sizeof(CODED_TABLES)));
        if (!state->coded) return false;
        forget_coded_frames(&state->history);
        state->coded->values = values;
    } else if (std::memcmp(&state->coded->values, &values, sizeof values) != 0) {
        // Frames stored under the old values must go before the new ones replace them, or the next
        // hold would misread their codes.
        forget_coded_frames(&state->history);
        state->coded->values = values;
    }
    // False here means only the history is short; the tables made above stay in the context.
    return !time_axis || n <= 0 ||
           reserve_coded_history(&state->history, size_t(n), context->allocator);
}

void release_coded_tables(REDUCE_CONTEXT* context) {
    release_block(context->allocator, context->state->coded);
    context->state->coded = nullptr;
}

const CODE_REMAP* merge_coded_values(REDUCE_CONTEXT* context, const CODE_COUNTS& counts,
                                     const REDUCE_SETTINGS& settings, REDUCE_STATS* stats) {
    CODED_TABLES* t = context->state->coded;
    VALUE_COUNTS* value_counts = context_counts(context);
    // At most 256 entries per component are written below, so counts left from an earlier frame
    // would otherwise join this merge.
    std::memset(value_counts, 0, sizeof *value_counts);
    spread_counts(counts.y, t->values.y, value_counts->y);
    spread_counts(counts.cb, t->values.cb, value_counts->cb);
    spread_counts(counts.cr, t->values.cr, value_counts->cr);
    merge_values(context, settings, stats);
    const REMAP_TABLES* remap = context_remap(context);
    remap_codes(counts.y, t->values.y, remap->y, t->remap.y);
    remap_codes(counts.cb, t->values.cb, remap->cb, t->remap.cb);
    remap_codes(counts.cr, t->values.cr, remap->cr, t->remap.cr);
    return &t->remap;
}

int64_t apply_coded_time_axis(REDUCE_CONTEXT* context, CODED_PIXELS pixels, int32_t n,
                              const REDUCE_SETTINGS& settings, int32_t frame) {
    CODED_TABLES* t = context->state->coded;
    const auto [previous, store] = choose_slots(&context->state->history, frame, true);
    int32_t held = 0;
    // With no frame to hold against, the pixels are only remapped and stored, and the count stays
    // 0.
    if (previous) {
        build_code_hold_tables(t->remap, t->values, settings, &t->hold);
        held = hold_coded_pixels(pixels, store->codes, previous->codes, n, t->hold);
    } else {
        remap_coded_pixels(pixels, store->codes, n, t->remap);
    }
    store->frame = frame;
    // The mark tells forget_coded_frames() that this slot depends on the current values.
    store->coded = true;
    store->masked = false;
    return held;
}

}  // namespace varnel
