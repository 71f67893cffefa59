// The frame pipeline: reading, filtering and writing, in one thread or more.
//
// How a session's frames pass from reading through filtering to writing: one
// after another in one thread, or handed from a thread to the next, each
// stage in a thread of its own, their buffers handed back to be used again.
// The output is the same either way.
#pragma once

#include <cstdint>
#include <optional>

#include "cli/session/session_types.h"
#include "reduce/reduce.h"

namespace varnel::cli {

// A frame filtered, to be written.
struct FRAME_FILTERED {
    int64_t frame;
    FRAME_READ_IN* read_in;
    uint8_t* planes_out;
    varnel::REDUCE_STATS stats;
};

// What is done to each frame; a stage that returns a result ends the session
// there.
class FRAME_STAGES {
  public:
    // Reads frame number `frame` into `read_in` and takes it in.
    virtual std::optional<SESSION_RESULT> read(int64_t frame, FRAME_READ_IN* read_in) = 0;
    // Fills in the planes out and the stats; false when the memory cannot be had.
    virtual bool filter(FRAME_FILTERED* filtered) = 0;
    virtual std::optional<SESSION_RESULT> write(const FRAME_FILTERED& filtered) = 0;
    // The frames written whole so far.
    virtual int64_t written() const = 0;

  protected:
    ~FRAME_STAGES() = default;
};

// Runs frames through the stages, with the buffers and the threads of
// `filter`, until a stage ends the session. With one thread all happens in this
// one; with more, this thread reads, since the stop signals reach it, while
// the frames are filtered and written in one other thread or, with three, in
// one each. Where threads cannot be had, this thread does it all. A stop
// asked for by a signal is seen before every read, so that none waits on a
// stalled input after it.
SESSION_RESULT run_frame_stages(FRAME_STAGES* stages, STREAM_FILTER* filter);

}  // namespace varnel::cli
