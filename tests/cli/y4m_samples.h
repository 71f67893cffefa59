// Small YUV4MPEG2 streams of every colour space the tool reads, with random
// samples over each depth's whole range, for tests and as the fuzzer's seeds.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// A colour space as a stream states it, with the layout it implies.
struct SAMPLE_FORMAT {
    const char* colour_space;  // the C tag's value
    int depth;
    bool mono;
    int block_width;  // pixels a chroma sample covers
    int block_height;
};

std::span<const SAMPLE_FORMAT> sample_formats();

// A stream of `frames` frames with X-parameters in its header; every other
// frame's FRAME line carries a parameter too.
std::string sample_stream(const SAMPLE_FORMAT& format, int width, int height, int frames,
                          uint32_t seed);

// Bytes of one frame's planes (without its FRAME line).
size_t sample_frame_bytes(const SAMPLE_FORMAT& format, int width, int height);
