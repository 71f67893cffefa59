// The literal reference over a run of processing calls, in plain types, for
// code that declares the host's records itself and so cannot include the
// module's.
#pragma once

#include <cstdint>

// One processing call as the filter sees it.
struct LITERAL_CALL {
    int32_t frame;  // what get_frame returns
    int tracks[4];
    int check;
};

// `pixels` holds one image area of n packed pixels (y, cb, cr, signed 16-bit)
// for each call, one after another; each is filtered in place as that call
// would filter it, starting from an empty history.
void literal_calls(void* pixels, int32_t n, const LITERAL_CALL* calls, int32_t call_count);
