// The filter over a whole stream: each frame read, taken to the host's pixel
// scale, through the filter's core and back, and written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/coded_frames.h"
#include "cli/output_file.h"
#include "cli/y4m.h"
#include "reduce/reduce.h"
#include "scale/yc48.h"

// What a hook sees of a frame once it is filtered and written.
struct FRAME_DONE {
    int64_t frame;  // 0, 1, 2, ... in stream order
    const Y4M_STREAM* stream;
    const uint8_t* planes_in;   // the frame as read
    const uint8_t* planes_out;  // the frame as written
    varnel::REDUCE_STATS stats;
};

// Called for every frame; returning false ends the run with `error`.
using FRAME_HOOK = std::function<bool(const FRAME_DONE& done, std::string* error)>;

enum class RUN_END { FINISHED, FAILED, OUTPUT_CLOSED };

struct RUN_RESULT {
    RUN_END end;
    int64_t frames;     // written whole
    std::string error;  // why it FAILED
};

// A frame as read, with what is done to it before the filter's context:
// counted, or taken to the YC48 scale.
struct FRAME_READ_IN {
    std::unique_ptr<uint8_t[]> planes;
    std::string header;                          // its FRAME line
    varnel::CODE_COUNTS counts;                  // 8-bit streams, filtered in their own codes
    std::unique_ptr<varnel::PIXEL_YC[]> pixels;  // deeper ones, on the YC48 scale
};

// All the memory a run needs, had before the output is touched: frames as
// read and as written (one of each on one thread; more when frames are read,
// filtered and written at once), the scale's tables and the filter's
// context, whose history carries the time axis through the run.
struct STREAM_FILTER {
    int threads = 1;  // 1, 2 (reading apart from filtering and writing) or 3 (each apart)
    std::vector<FRAME_READ_IN> frames_in;
    std::vector<std::unique_ptr<uint8_t[]>> planes_out;
    std::unique_ptr<CODED_FRAMES> coded;
    std::unique_ptr<varnel::YC48_TABLES> tables;
    varnel::REDUCE_CONTEXT_OWNER context;
};

// False, saying why in `error`, when the memory for `stream`'s frames cannot
// be had. With `threads` above 1 the run reads and counts the next frame in
// one thread while another filters and writes the one before it; with 3 or
// more, filtering and writing have a thread each.
bool prepare_stream_filter(const Y4M_STREAM& stream, const varnel::REDUCE_SETTINGS& settings,
                           int threads, STREAM_FILTER* filter, std::string* error);

// Writes the stream's header, then every frame of `in`, filtered, until the
// stream's end or the first error; each piece is marked whole once written.
// The frames are numbered from 0 for the time axis. The hook is called in
// the thread that writes, one frame after another. The output is the same
// with any number of threads.
RUN_RESULT filter_stream(STREAM_FILTER* filter, FILE* in, OUTPUT_FILE* out,
                         const Y4M_STREAM& stream, const varnel::REDUCE_SETTINGS& settings,
                         const FRAME_HOOK& after_frame);
