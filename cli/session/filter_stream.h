// The stream filter: every frame of a stream read, filtered and written.
//
// The filter over a whole stream: each frame read, through the planar filter
// (frames/planar_filter.h: 8-bit frames in their own code values, deeper ones
// on the YC48 scale) and written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "cli/input/y4m.h"
#include "cli/output/output_file.h"
#include "cli/session/session_types.h"
#include "reduce/reduce.h"

namespace varnel::cli {

// What a hook sees of a frame once it is filtered and written.
struct FRAME_DONE {
    int64_t frame;  // 0, 1, 2, ... in stream order
    const Y4M_STREAM* stream;
    const uint8_t* planes_in;   // the frame as read
    const uint8_t* planes_out;  // the frame as written
    varnel::REDUCE_STATS stats;
    int64_t samples_above_depth;  // taken as the depth's largest code
};

// Called for every frame; returning false ends the session with `error`.
using FRAME_HOOK = std::function<bool(const FRAME_DONE& done, std::string* error)>;

// False, saying why in `error`, when the memory for `stream`'s frames cannot
// be had, or comes to more than the `memory` bytes there are to be had: under
// overcommit an allocation succeeds whether or not the memory is there, and
// the process that touches what is not is killed. Where only the time axis's
// history (with `time_axis`) is more than there is, the frames are filtered
// without it. With `threads` above 1 the session reads and takes in the next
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
// or at the end of a stream with none: a session that ends before leaves it as
// it was.
// The frames are numbered from 0 for the time axis. The hook is called in
// the thread that writes, one frame after another. The output is the same
// with any number of threads.
SESSION_RESULT filter_stream(STREAM_FILTER* filter, FILE* in, OUTPUT_FILE* out,
                             const Y4M_STREAM& stream, const varnel::REDUCE_SETTINGS& settings,
                             const FRAME_HOOK& after_frame);

}  // namespace varnel::cli
