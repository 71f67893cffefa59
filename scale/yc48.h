// A stream's samples on the host's YC48 pixel scale and back, so that the
// thresholds mean on a stream what they mean in the host: Y 0-4096 spans the
// nominal black to white, Cb and Cr -2048 to 2048 the nominal chroma range.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reduce/reduce.h"

namespace varnel {

// How a planar frame lays out its samples.
struct SAMPLE_LAYOUT {
    int depth;           // bits per sample, 8 to 12; deeper than 8 is two bytes, little-endian
    bool mono;           // no chroma planes
    int chroma_shift_x;  // a chroma sample covers 2^shift_x by 2^shift_y pixels
    int chroma_shift_y;
};

// A planar frame's size and layout: the Y plane, then the Cb and Cr planes,
// each row after row with no padding; a partial block at the right or bottom
// still has its chroma sample.
struct PLANAR_FRAME {
    int width;
    int height;
    SAMPLE_LAYOUT layout;
};

int chroma_width(const PLANAR_FRAME& frame);
int chroma_height(const PLANAR_FRAME& frame);

// Rows begin to end of a frame, for work done in bands of rows. A band that
// begins on a multiple of the chroma block's height owns the chroma rows of
// its blocks: those whose top row it has.
struct ROWS {
    int begin;
    int end;
};

inline ROWS all_rows(const PLANAR_FRAME& frame) {
    return {0, frame.height};
}

// A code of `depth` bits (8 to 12) on the YC48 scale; 8 bits follow the
// host's own conversion.
int yc48_from_luma(int code, int depth);
int yc48_from_chroma(int code, int depth);

// Back to a code of `depth` bits, clamped to the samples' range.
int luma_from_yc48(int value, int depth);
int chroma_from_yc48(int value, int depth);

// The four conversions of one depth as tables. The forward tables take any
// 16-bit sample, those above the depth's range as its largest code; the
// backward tables are indexed by the 16-bit pattern of the YC48 value.
struct YC48_TABLES {
    int depth;
    int16_t luma_to_yc48[65536];
    int16_t chroma_to_yc48[65536];
    uint16_t luma_from_yc48[65536];
    uint16_t chroma_from_yc48[65536];
};

void build_yc48_tables(int depth, YC48_TABLES* tables);

// A frame's planes as width * height pixels, row after row. Each pixel takes
// the chroma of its block; mono frames have Cb and Cr at 0.
void frame_to_yc48(const uint8_t* planes, const PLANAR_FRAME& frame, const YC48_TABLES& tables,
                   PIXEL_YC* pixels);
// Those of `rows` alone, into their place among the frame's pixels.
void frame_to_yc48(const uint8_t* planes, const PLANAR_FRAME& frame, const YC48_TABLES& tables,
                   ROWS rows, PIXEL_YC* pixels);

// The pixels back into planes; a block's chroma is taken from its top-left
// pixel.
void frame_from_yc48(const PIXEL_YC* pixels, const PLANAR_FRAME& frame, const YC48_TABLES& tables,
                     uint8_t* planes);
// The pixels of `rows` alone, and the chroma rows whose top row they have.
void frame_from_yc48(const PIXEL_YC* pixels, const PLANAR_FRAME& frame, const YC48_TABLES& tables,
                     ROWS rows, uint8_t* planes);

}  // namespace varnel
