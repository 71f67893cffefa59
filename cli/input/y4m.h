// The Y4M reader: a stream's header, then its frames one by one.
//
// YUV4MPEG2 streams as ffmpeg writes and reads them: a header line, then
// frames, each a "FRAME" line followed by the Y, Cb and Cr planes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "scale/yc48.h"

namespace varnel::cli {

// Header and frame lines longer than this are refused.
constexpr size_t Y4M_LINE_MAX = 4096;

// How a colour space lays out its samples.
using Y4M_LAYOUT = varnel::SAMPLE_LAYOUT;

struct Y4M_STREAM {
    std::string header;        // the header line as read, newline included
    std::string colour_space;  // the C tag's value, such as "420jpeg"
    int width;
    int height;
    Y4M_LAYOUT layout;
    int chroma_width;  // a partial block at the right or bottom still has a sample
    int chroma_height;
    size_t plane_bytes[3];  // Y, Cb, Cr; the chroma planes are empty for mono
    size_t frame_bytes;     // the three planes
};

inline varnel::PLANAR_FRAME planar_frame(const Y4M_STREAM& stream) {
    return {stream.width, stream.height, stream.layout};
}

// Parses a header line (with or without its newline). On failure returns
// false and says why in `error`.
bool parse_y4m_header(std::string_view line, Y4M_STREAM* stream, std::string* error);

// Reads and parses the header line at the start of `in`.
bool read_y4m_header(FILE* in, Y4M_STREAM* stream, std::string* error);

// How many of a frame's samples, as read_y4m_frame() stores them, lie above
// the largest code of the stream's depth (1023 at 10 bits), which the trip to
// the host's scale takes as that code.
int64_t samples_above_depth(const uint8_t* planes, const Y4M_STREAM& stream);

enum class FRAME_READ { FRAME, END, FAILED };

// Reads frame number `frame`: its "FRAME" line, kept whole in `frame_header`
// so that its parameters can be passed on, and its frame_bytes of planes into
// `planes`. END when the stream ends cleanly before the frame.
FRAME_READ read_y4m_frame(FILE* in, const Y4M_STREAM& stream, int64_t frame,
                          std::string* frame_header, uint8_t* planes, std::string* error);

}  // namespace varnel::cli
