// Frames whose components come as 8-bit code values, each standing for one
// value of its component through a table that ascends strictly with the code
// value (a stream's own 8-bit samples, say). Such a frame is never widened to
// PIXEL_YC: the front end counts its code values, and the core merges the
// values they stand for and then remaps and holds the code values themselves,
// keeping the history in code values. The output is the same as that of the
// frame's values through reduce_frame(), with no mask, at a fraction of the
// cost: no frame is converted to six bytes a pixel and back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reduce/counting.h"

namespace varnel {

constexpr int CODE_COUNT = 256;

// A code frame's n pixels as three planes of n code values, one a pixel; the
// time axis's history keeps code frames in this form too.
struct CODE_PIXELS {
    uint8_t* y;
    uint8_t* cb;
    uint8_t* cr;
};

// The value each code value stands for, per component.
struct CODE_VALUES {
    int16_t y[CODE_COUNT];
    int16_t cb[CODE_COUNT];
    int16_t cr[CODE_COUNT];
};

// How many pixels hold each code value of each component.
struct CODE_COUNTS {
    uint32_t y[CODE_COUNT];
    uint32_t cb[CODE_COUNT];
    uint32_t cr[CODE_COUNT];
};

// For every code value counted, the code value its pixels take; the others
// stay as they are.
struct CODE_REMAP {
    uint8_t y[CODE_COUNT];
    uint8_t cb[CODE_COUNT];
    uint8_t cr[CODE_COUNT];
};

// What a reserve for code frames could have: not even the tables; the
// tables but not the history the time axis asked for, so that the front end
// filters the frame without the hold (and says so, as REDUCE_STATS'
// time_axis_lost does for reduce_frame()); or all it asked for.
enum class CODE_ROOM { NONE, WITHOUT_HISTORY, ALL };

// Makes room for code frames of n pixels whose code values stand for
// `values`, with `time_axis` for their history too. A history stored under
// other values is forgotten.
CODE_ROOM reserve_code_context(REDUCE_CONTEXT* context, int32_t n, const CODE_VALUES& values,
                               bool time_axis);

// What the context holds once made and reserved as above for code frames of
// n pixels without the time axis, as reserved_context_bytes() tells for
// frames of values: code frames need no counting tables of the core's.
size_t reserved_code_context_bytes(const REDUCE_CONTEXT* context, int32_t n);

// Merges the values the code values stand for, counted as `counts` says,
// as reduce_frame() merges a frame's values, and returns what the merge
// makes of every code value.
const CODE_REMAP* merge_code_values(REDUCE_CONTEXT* context, const CODE_COUNTS& counts,
                                    const REDUCE_SETTINGS& settings, REDUCE_STATS* stats);

// The time axis on a code frame of a context reserved for n pixels with the
// time axis, after merge_code_values(): remaps the code values in place, holds
// the pixels close to the code frame stored for frame - 1 and stores the
// result as `frame`, as reduce_frame() does with values. A frame stored as
// values is not read here, nor a code frame by reduce_frame(). Returns how
// many pixels were held. (Without the time axis a front end remaps its code values
// itself.)
int64_t apply_code_time_axis(REDUCE_CONTEXT* context, CODE_PIXELS pixels, int32_t n,
                             const REDUCE_SETTINGS& settings, int32_t frame);

// apply_code_time_axis() in bands that the front end runs itself, to do its
// own work on each band's pixels beside the hold: begin_code_time_axis(),
// then hold_code_band() over the n pixels in bands, or pieces of bands, that
// take each pixel once (in any order, on any threads), then
// end_code_time_axis(), which stores the frame.
struct CODE_TABLES;
struct FRAME_HISTORY;
struct CODE_TIME_AXIS {
    const CODE_TABLES* tables;
    const FRAME_HISTORY* previous;  // null: there is no frame to hold against
    FRAME_HISTORY* store;
    int32_t frame;
};

CODE_TIME_AXIS begin_code_time_axis(REDUCE_CONTEXT* context, const REDUCE_SETTINGS& settings,
                                    int32_t frame);

// Pixels begin to end of the frame, held in `band` (its first is pixel
// begin, so that a front end may keep a band's pixels in room of its own
// rather than in planes of the frame's size); how many were held.
int32_t hold_code_band(const CODE_TIME_AXIS& pass, CODE_PIXELS band, int32_t begin, int32_t end);

void end_code_time_axis(const CODE_TIME_AXIS& pass);

}  // namespace varnel
