// Code frames through the filter: their code value counts become value
// counts for the merge passes, whose remapping then turns back into code
// values for the time axis to apply.
#include "reduce/code_frames.h"

#include <algorithm>
#include <cstring>

#include "reduce/bands.h"
#include "reduce/code_hold_kernels.h"
#include "reduce/code_tables.h"
#include "reduce/context.h"
#include "reduce/history.h"

namespace varnel {

struct CODE_TABLES {
    CODE_VALUES values;  // what the code values of the context's frames stand for
    CODE_REMAP remap;    // the last merge's, in code values
    // Rebuilt by begin_code_time_axis() only when there is a previous frame to hold against.
    CODE_HOLD_TABLES hold;
};

namespace {

// Stored codes can be compared with new ones only while both stand for the same values. Slots not
// held in code values keep their frames.
void forget_code_frames(TIME_AXIS_HISTORY* history) {
    for (FRAME_HISTORY* slot : {&history->history_a, &history->history_b})
        if (slot->in_code_values) slot->frame = NO_FRAME;
}

// Assigns rather than adds, so each code needs a value of its own, and the caller must have zeroed
// the other counts. The cast puts negative values in the upper half: -1 is counted at 65535.
void spread_counts(const uint32_t* code_counts, const int16_t* values, uint32_t* value_counts) {
    for (int code = 0; code < CODE_COUNT; ++code)
        value_counts[uint16_t(values[code])] = code_counts[code];
}

// Every value a counted code's pixels take is the value of a counted code.
void remap_codes(const uint32_t* code_counts, const int16_t* values, const int16_t* value_remap,
                 uint8_t* code_remap) {
    for (int code = 0; code < CODE_COUNT; ++code) {
        // No pixel of this frame has the code, so the merge need not have given its value a
        // meaningful target; it maps to itself.
        if (!code_counts[code]) {
            code_remap[code] = uint8_t(code);
            continue;
        }
        const int16_t taken = value_remap[uint16_t(values[code])];
        // The search needs values in ascending order, and finds `taken` exactly because it is some
        // code's value. With values 0, 10, 20, ... a taken value of 20 gives code 2.
        code_remap[code] = uint8_t(std::lower_bound(values, values + CODE_COUNT, taken) - values);
    }
}

// The planes from pixel `begin` on.
CODE_PIXELS from(CODE_PIXELS planes, int32_t begin) {
    return {planes.y + begin, planes.cb + begin, planes.cr + begin};
}

}  // namespace

CODE_ROOM reserve_code_context(REDUCE_CONTEXT* context, int32_t n, const CODE_VALUES& values,
                               bool time_axis) {
    if (!reserve_pass(context, n, false)) return CODE_ROOM::NONE;
    REDUCE_STATE* state = context_fields(context).state;
    if (!state->code_tables) {
        state->code_tables = static_cast<CODE_TABLES*>(
            allocate_block(context_fields(context).allocator, sizeof(CODE_TABLES)));
        if (!state->code_tables) return CODE_ROOM::NONE;
        // The history can outlive released code tables, and with them the record of what its codes
        // stood for.
        forget_code_frames(&state->history);
        state->code_tables->values = values;
    } else if (std::memcmp(&state->code_tables->values, &values, sizeof values) != 0) {
        forget_code_frames(&state->history);
        state->code_tables->values = values;
    }
    // A frame without pixels or without the time axis needs no history, which counts as had. A
    // failed history still leaves the merge usable, hence a result of its own.
    const bool history_had =
        !time_axis || n <= 0 ||
        reserve_code_history(&state->history, size_t(n), context_fields(context).allocator);
    return history_had ? CODE_ROOM::ALL : CODE_ROOM::WITHOUT_HISTORY;
}

size_t reserved_code_context_bytes(const REDUCE_CONTEXT* context, int32_t n) {
    return pass_bytes(context, n, false) + sizeof(CODE_TABLES);
}

void release_code_tables(REDUCE_CONTEXT* context) {
    release_block(context_fields(context).allocator, context_fields(context).state->code_tables);
    // Null makes the next reserve_code_context() allocate again and forget the stored code frames.
    context_fields(context).state->code_tables = nullptr;
}

// Needs a successful reserve_code_context() first. The result points into the context's tables, so
// the next merge overwrites it.
const CODE_REMAP* merge_code_values(REDUCE_CONTEXT* context, const CODE_COUNTS& counts,
                                    const REDUCE_SETTINGS& settings, REDUCE_STATS* stats) {
    CODE_TABLES* t = context_fields(context).state->code_tables;
    VALUE_COUNTS* value_counts = context_counts(context);
    // Spreading writes only the values that codes stand for; counts left at other values would
    // join the merge.
    std::memset(value_counts, 0, sizeof *value_counts);
    spread_counts(counts.y, t->values.y, value_counts->y);
    spread_counts(counts.cb, t->values.cb, value_counts->cb);
    spread_counts(counts.cr, t->values.cr, value_counts->cr);
    merge_summed_values(context, *value_counts, settings, stats);
    const REMAP_TABLES* remap = context_remap(context);
    remap_codes(counts.y, t->values.y, remap->y, t->remap.y);
    remap_codes(counts.cb, t->values.cb, remap->cb, t->remap.cb);
    remap_codes(counts.cr, t->values.cr, remap->cr, t->remap.cr);
    return &t->remap;
}

// Runs after merge_code_values(), whose remap goes into the hold tables, and before any band,
// since the bands share those tables.
CODE_TIME_AXIS begin_code_time_axis(REDUCE_CONTEXT* context, const REDUCE_SETTINGS& settings,
                                    int32_t frame) {
    CODE_TABLES* t = context_fields(context).state->code_tables;
    const auto [previous, store] =
        choose_slots(&context_fields(context).state->history, frame, true);
    if (previous) build_code_hold_tables(t->remap, t->values, settings, &t->hold);
    return {t, previous, store, frame};
}

// `band` already starts at pixel `begin`, while the stored planes start at pixel 0 and are moved
// on here. Each band writes its own stretch of the store, so bands can run at once. Without a
// previous frame nothing can be held, and the count is 0.
int32_t hold_code_band(const CODE_TIME_AXIS& pass, CODE_PIXELS band, int32_t begin, int32_t end) {
    const CODE_PIXELS out = from(pass.store->codes, begin);
    if (!pass.previous) {
        remap_code_pixels(band, out, end - begin, pass.tables->remap);
        return 0;
    }
    return hold_code_pixels(band, out, from(pass.previous->codes, begin), end - begin,
                            pass.tables->hold);
}

// Called after the last band, so that the slot gets its number once its codes are complete. The
// code value mark is what lets forget_code_frames() find it.
void end_code_time_axis(const CODE_TIME_AXIS& pass) {
    pass.store->frame = pass.frame;
    pass.store->in_code_values = true;
    pass.store->masked = false;
}

int64_t apply_code_time_axis(REDUCE_CONTEXT* context, CODE_PIXELS pixels, int32_t n,
                             const REDUCE_SETTINGS& settings, int32_t frame) {
    const CODE_TIME_AXIS pass = begin_code_time_axis(context, settings, frame);
    // One entry for each band, so that bands share no counter; reduce_band_count() gives 1 to
    // MAX_BANDS. With an executor and no set band count, 100000 pixels make 3 bands, beginning at
    // 0, 33333 and 66666.
    int32_t held[MAX_BANDS];
    auto band = [&](int i, int32_t begin, int32_t end) {
        held[i] = hold_code_band(pass, from(pixels, begin), begin, end);
    };
    const int bands = reduce_band_count(context, n);
    for_each_band(context, n, bands, 1, band);
    end_code_time_axis(pass);
    int64_t total = 0;
    for (int i = 0; i < bands; ++i)
        total += held[i];
    return total;
}

}  // namespace varnel
