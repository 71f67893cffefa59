// The filter over a whole stream: each frame read, through the planar filter
// (frames/planar_filter.h: 8-bit frames in their own code values, deeper ones
// on the YC48 scale) and written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/output_file.h"
#include "cli/y4m.h"
#include "frames/planar_filter.h"
#include "reduce/reduce.h"
#include "threads/worker_pool.h"

// What a hook sees of a frame once it is filtered and written.
struct FRAME_DONE {
    int64_t frame;  // 0, 1, 2, ... in stream order
    const Y4M_STREAM* stream;
    const uint8_t* planes_in;   // the frame as read
    const uint8_t* planes_out;  // the frame as written
    varnel::REDUCE_STATS stats;
    int64_t samples_above_depth;  // taken as the depth's largest code
};

// Called for every frame; returning false ends the run with `error`.
using FRAME_HOOK = std::function<bool(const FRAME_DONE& done, std::string* error)>;

enum class RUN_END { FINISHED, FAILED, OUTPUT_CLOSED };

struct RUN_RESULT {
    RUN_END end;
    int64_t frames;     // written whole
    std::string error;  // why it FAILED
};

inline RUN_RESULT failed_run(int64_t frames, std::string error) {
    return {RUN_END::FAILED, frames, std::move(error)};
}

// A frame as read: its FRAME line, and its planes taken in for the filter.
struct FRAME_READ_IN {
    std::string header;
    varnel::PLANAR_FRAME_IN frame;
    int64_t samples_above_depth;  // see samples_above_depth()
};

// All the memory a run needs, had before the output is touched: frames as
// read and as written (one of each on one thread; more when frames are read,
// filtered and written at once) and the planar filter, whose time axis grows
// its history as the first frame is filtered.
struct STREAM_FILTER {
    int threads = 1;  // 1, 2 (reading apart from filtering and writing) or 3 (each apart)
    bool without_history = false;  // the time axis's history is more than the memory there is
    std::vector<FRAME_READ_IN> frames_in;
    std::vector<std::unique_ptr<uint8_t[]>> planes_out;
    // The threads beyond the stages', which the planar filter's bands run on
    // beside the filtering thread (and the reading thread's, as it takes
    // frames in); null with 3 threads or fewer.
    std::unique_ptr<varnel::WORKER_POOL> band_threads;
    varnel::PLANAR_FILTER planar;
};

// False, saying why in `error`, when the memory for `stream`'s frames cannot
// be had, or comes to more than the `memory` bytes there are to be had: under
// overcommit an allocation succeeds whether or not the memory is there, and
// the process that touches what is not is killed. Where only the time axis's
// history (with `time_axis`) is more than there is, the frames are filtered
// without it. With `threads` above 1 the run reads and takes in the next
// frame in one thread while another filters and writes the one before it;
// with 3 or more, filtering and writing have a thread each; beyond 3, each
// frame is split into bands over threads - 2 threads in all, the filtering
// thread's included, which the reading thread shares as it takes frames in.
bool prepare_stream_filter(const Y4M_STREAM& stream, int threads, bool time_axis, uint64_t memory,
                           STREAM_FILTER* filter, std::string* error);

// The bytes of memory there are to be had, without the kernel's killing a
// process for them: MemAvailable and SwapFree of /proc/meminfo; where they
// cannot be read, UINT64_MAX.
uint64_t memory_to_be_had();

// Writes the stream's header, then every frame of `in`, filtered, until the
// stream's end or the first error; each piece is marked whole once written.
// The output is started (start_output()) only as the first frame is written,
// or at the end of a stream with none: a run that ends before leaves it as
// it was.
// The frames are numbered from 0 for the time axis. The hook is called in
// the thread that writes, one frame after another. The output is the same
// with any number of threads.
RUN_RESULT filter_stream(STREAM_FILTER* filter, FILE* in, OUTPUT_FILE* out,
                         const Y4M_STREAM& stream, const varnel::REDUCE_SETTINGS& settings,
                         const FRAME_HOOK& after_frame);
