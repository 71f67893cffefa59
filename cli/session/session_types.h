// The session's types, which the stream filter and the frame pipeline share.
//
// How a session ends, a frame as read, and the memory a session has for its frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frames/planar_filter.h"
#include "reduce/reduce.h"
#include "threads/worker_pool.h"

namespace varnel::cli {

enum class SESSION_END { FINISHED, FAILED, OUTPUT_CLOSED };

struct SESSION_RESULT {
    SESSION_END end;
    int64_t frames;     // written whole
    std::string error;  // why it FAILED
};

inline SESSION_RESULT failed_session(int64_t frames, std::string error) {
    return {SESSION_END::FAILED, frames, std::move(error)};
}

// A frame as read: its FRAME line, and its planes taken in for the filter.
struct FRAME_READ_IN {
    std::string header;
    varnel::PLANAR_FRAME_IN frame;
    int64_t samples_above_depth;  // see samples_above_depth()
};

// All the memory a session needs, had before the output is touched: frames as
// read and as written (one of each on one thread; more when frames are read,
// filtered and written at once) and the planar filter, whose time axis grows
// its history as the first frame is filtered.
struct STREAM_FILTER {
    int threads = 1;  // 1, 2 (reading apart from filtering and writing) or 3 (each apart)
    bool without_history = false;  // the time axis's history is more than the memory there is
    std::vector<FRAME_READ_IN> frames_in;
    std::vector<varnel::HEAP_ARRAY<uint8_t>> planes_out;  // from the core's heap, as its tables
    // The threads beyond the stages', which the planar filter's bands run on
    // beside the filtering thread (and the reading thread's, as it takes
    // frames in); null with 3 threads or fewer.
    std::unique_ptr<varnel::WORKER_POOL> band_threads;
    varnel::PLANAR_FILTER planar;
};

}  // namespace varnel::cli
