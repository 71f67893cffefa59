// The file of processing calls that the host stand-in replays, little-endian:
//
//   "VSEQ", int32 track_n, int32 check_n, int32 call_count, then per call:
//   int32 frame_told (what get_frame answers), frame_field (the record's
//   frame), w, h, max_w, max_h, track[track_n], check[check_n], and
//   max_w * max_h pixels of three int16 (y, cb, cr).
#pragma once

#include <cstdint>

constexpr char SEQUENCE_MAGIC[4] = {'V', 'S', 'E', 'Q'};

struct CALL_HEADER {
    int32_t frame_told;
    int32_t frame_field;
    int32_t w;
    int32_t h;
    int32_t max_w;
    int32_t max_h;
};
static_assert(sizeof(CALL_HEADER) == 6 * sizeof(int32_t));
