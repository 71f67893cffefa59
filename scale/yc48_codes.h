// 8-bit planar frames as the core's code frames (reduce/code_frames.h): each
// code value stands for its YC48 value (the 8-bit conversions are one-to-one
// and ascend), so the frame is filtered in its own code values and gives what
// frame_to_yc48(), the core and frame_from_yc48() give.
#pragma once

#include <cstdint>

#include "reduce/code_frames.h"
#include "scale/yc48.h"

namespace varnel {

// What the pixels of a mono frame carry as chroma: the code of 0.
constexpr uint8_t MONO_CHROMA_CODE = 128;

// Each 8-bit code's YC48 value.
void yc48_code_values(CODE_VALUES* values);

// Each takes the frame's `rows` alone, and the chroma rows whose blocks' top
// rows are among them, so that bands of rows that begin on multiples of the
// chroma block's height share no sample.

// The codes counted as frame_to_yc48() spreads them: a chroma sample once
// for every pixel of its block, partial blocks counting the pixels they
// have.
void count_frame_codes(const uint8_t* planes, const PLANAR_FRAME& frame, ROWS rows,
                       CODE_COUNTS* counts);

// Each pixel's chroma codes, those of its block, into cb and cr, which hold
// the pixels of `rows` alone (width codes a row, from the first of `rows`).
void spread_chroma_codes(const uint8_t* planes, const PLANAR_FRAME& frame, ROWS rows, uint8_t* cb,
                         uint8_t* cr);

// The chroma planes back from the codes of the pixels of `rows`, held as
// spread_chroma_codes() spreads them; a block's chroma is taken from its
// top-left pixel. Mono frames have none.
void gather_chroma_codes(const uint8_t* cb, const uint8_t* cr, const PLANAR_FRAME& frame, ROWS rows,
                         uint8_t* planes);

// Every sample of `in` through the remapping of its component, into `out`.
void remap_frame_codes(const uint8_t* in, const PLANAR_FRAME& frame, const CODE_REMAP& remap,
                       ROWS rows, uint8_t* out);

}  // namespace varnel
