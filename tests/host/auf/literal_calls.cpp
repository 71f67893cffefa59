/*
 * Runs the reference filter over consecutive image areas, copying each into a typed work buffer
 * and back, since the caller's pixels arrive untyped.
 */
#include "tests/host/auf/literal_calls.h"

#include <cstring>
#include <vector>

#include "tests/reference/literal_time_axis.h"

using namespace varnel;

void literal_calls(void* pixels, int32_t n, const LITERAL_CALL* calls, int32_t call_count) {
    const size_t bytes = size_t(n) * sizeof(PIXEL_YC);
    std::vector<PIXEL_YC> work(bytes / sizeof(PIXEL_YC));
    // One history serves the whole run, so the order of calls matters; a call with its check off
    // is given none.
    LITERAL_HISTORY history;
    for (int32_t k = 0; k < call_count; ++k) {
        const LITERAL_CALL& call = calls[k];
        const REDUCE_SETTINGS settings = {call.tracks[0], call.tracks[1], call.tracks[2],
                                          call.tracks[3], call.check != 0};
        char* area = static_cast<char*>(pixels) + size_t(k) * bytes;
        std::memcpy(work.data(), area, bytes);
        literal_filter_frame(work.data(), n, settings, call.frame, call.check ? &history : nullptr);
        std::memcpy(area, work.data(), bytes);
    }
}
