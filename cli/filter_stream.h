// The filter over a whole stream: each frame read, taken to the host's pixel
// scale, through the filter's core and back, and written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "cli/y4m.h"
#include "reduce/reduce.h"

// What a hook sees of a frame once it is filtered, before it is written.
struct FRAME_DONE {
    int64_t frame;  // 0, 1, 2, ... in stream order
    const Y4M_STREAM* stream;
    const uint8_t* planes_in;   // the frame as read
    const uint8_t* planes_out;  // the frame as it is written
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

// Writes the stream's header, then every frame of `in`, filtered, until the
// stream's end or the first error. The frames are numbered from 0 for the
// time axis, which one history carries through the run.
RUN_RESULT filter_stream(FILE* in, FILE* out, const Y4M_STREAM& stream,
                         const varnel::REDUCE_SETTINGS& settings, const FRAME_HOOK& after_frame);
