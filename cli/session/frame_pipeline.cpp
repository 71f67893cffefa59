#include "cli/session/frame_pipeline.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "cli/signals/stop_signals.h"

namespace varnel::cli {

namespace {

// A signal taken while no read was waiting, in the setup or between frames,
// must not leave the next read waiting on a stalled input.
std::optional<SESSION_RESULT> read_unless_stopped(FRAME_STAGES* stages, int64_t frame,
                                                  FRAME_READ_IN* read_in) {
    if (stop_signal()) return failed_session(frame, "stopped by a signal");
    return stages->read(frame, read_in);
}

std::optional<SESSION_RESULT> filter_and_write_frame(FRAME_STAGES* stages,
                                                     FRAME_FILTERED* filtered) {
    if (!stages->filter(filtered))
        return failed_session(filtered->frame,
                              "out of memory filtering frame " + std::to_string(filtered->frame));
    return stages->write(*filtered);
}

SESSION_RESULT filter_one_by_one(FRAME_STAGES* stages, STREAM_FILTER* filter) {
    FRAME_FILTERED filtered = {0, &filter->frames_in[0], filter->planes_out[0].get(), {}};
    for (;; ++filtered.frame) {
        if (std::optional<SESSION_RESULT> end =
                read_unless_stopped(stages, filtered.frame, filtered.read_in))
            return *end;
        if (std::optional<SESSION_RESULT> end = filter_and_write_frame(stages, &filtered))
            return *end;
    }
}

// Hands items from one thread to another, in order.
template <typename T>
class HANDOFF {
  public:
    void push(T item) {
        std::lock_guard lock(mutex_);
        items_.push_back(item);
        changed_.notify_all();
    }
    // The next item, once there is one; none once the handoff is ended and
    // what was pushed before is taken, or at once when it is abandoned.
    std::optional<T> pop() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !items_.empty() || ended_; });
        if (items_.empty() || abandoned_) return std::nullopt;
        const T item = items_.front();
        items_.pop_front();
        return item;
    }
    void end(bool abandon) {
        std::lock_guard lock(mutex_);
        ended_ = true;
        abandoned_ = abandoned_ || abandon;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<T> items_;
    bool ended_ = false, abandoned_ = false;
};

// Frames pass from the reading thread to the filtering one and from it to
// the writing one (or it writes them itself), and their buffers come back
// to be used again.
struct PIPELINE {
    FRAME_STAGES* stages;
    HANDOFF<FRAME_READ_IN*> free_in, read;
    HANDOFF<uint8_t*> free_out;
    HANDOFF<FRAME_FILTERED> filtered;
    bool own_writer = false;
};

// Ends the session for the stages before: nothing more is read, or filtered.
void stop_before_writing(PIPELINE* pipeline) {
    pipeline->free_in.end(true);
    pipeline->free_out.end(true);
}

void give_back(PIPELINE* pipeline, const FRAME_FILTERED& filtered) {
    pipeline->free_in.push(filtered.read_in);
    pipeline->free_out.push(filtered.planes_out);
}

std::optional<SESSION_RESULT> write_frames_filtered(PIPELINE* pipeline) {
    while (const std::optional<FRAME_FILTERED> filtered = pipeline->filtered.pop()) {
        if (std::optional<SESSION_RESULT> end = pipeline->stages->write(*filtered)) {
            stop_before_writing(pipeline);
            return end;
        }
        give_back(pipeline, *filtered);
    }
    return std::nullopt;
}

std::optional<SESSION_RESULT> filter_frames_read(PIPELINE* pipeline) {
    for (int64_t frame = 0;; ++frame) {
        const std::optional<FRAME_READ_IN*> read_in = pipeline->read.pop();
        const std::optional<uint8_t*> planes_out =
            read_in ? pipeline->free_out.pop() : std::nullopt;
        if (!planes_out) {
            pipeline->filtered.end(false);
            return std::nullopt;
        }
        FRAME_FILTERED filtered = {frame, *read_in, *planes_out, {}};
        std::optional<SESSION_RESULT> end;
        if (!pipeline->own_writer) {
            end = filter_and_write_frame(pipeline->stages, &filtered);
        } else if (!pipeline->stages->filter(&filtered)) {
            end = failed_session(frame, "out of memory filtering frame " + std::to_string(frame));
        }
        if (end) {
            pipeline->filtered.end(false);
            stop_before_writing(pipeline);
            return end;
        }
        if (pipeline->own_writer) {
            pipeline->filtered.push(filtered);
        } else {
            give_back(pipeline, filtered);
        }
    }
}

// Runs a stage in a thread of its own; a small allocation that fails ends
// the session, and the stages before it.
std::thread start_stage(PIPELINE* pipeline, std::optional<SESSION_RESULT>* end,
                        std::optional<SESSION_RESULT> (*stage)(PIPELINE*)) {
    return std::thread([=] {
        try {
            *end = stage(pipeline);
        } catch (const std::bad_alloc&) {
            *end = failed_session(0, "out of memory");  // the frames whole are counted at the end
            pipeline->filtered.end(false);
            stop_before_writing(pipeline);
        }
    });
}

// The reading thread: frames into free buffers until the input ends, the
// stages after it have, or a signal asks to stop.
SESSION_RESULT read_frames(PIPELINE* pipeline) {
    for (int64_t frame = 0;; ++frame) {
        const std::optional<FRAME_READ_IN*> read_in = pipeline->free_in.pop();
        if (!read_in) return failed_session(frame, "");  // the session ended after this stage
        if (std::optional<SESSION_RESULT> end =
                read_unless_stopped(pipeline->stages, frame, *read_in))
            return *end;
        pipeline->read.push(*read_in);
    }
}

SESSION_RESULT filter_in_threads(FRAME_STAGES* stages, STREAM_FILTER* filter) {
    PIPELINE pipeline;
    pipeline.stages = stages;
    for (FRAME_READ_IN& read_in : filter->frames_in)
        pipeline.free_in.push(&read_in);
    for (varnel::HEAP_ARRAY<uint8_t>& planes_out : filter->planes_out)
        pipeline.free_out.push(planes_out.get());
    std::optional<SESSION_RESULT> filter_end, write_end;
    std::thread filterer, writer;
    start_deaf_to_stop_signals([&] {
        try {  // where fewer threads can be had, the ones there are do the work
            if (filter->threads > 2)
                writer = start_stage(&pipeline, &write_end, write_frames_filtered);
            pipeline.own_writer = writer.joinable();
            filterer = start_stage(&pipeline, &filter_end, filter_frames_read);
        } catch (const std::system_error&) {
        }
    });
    if (!filterer.joinable()) {
        pipeline.filtered.end(false);
        if (writer.joinable()) writer.join();
        return filter_one_by_one(stages, filter);
    }
    SESSION_RESULT read_end;
    try {
        read_end = read_frames(&pipeline);
    } catch (const std::bad_alloc&) {
        read_end = failed_session(0, "out of memory");
    }
    pipeline.read.end(false);
    filterer.join();
    if (writer.joinable()) writer.join();
    // The first stage to end the session, in the order frames pass, tells why,
    // with the frames written whole.
    SESSION_RESULT end = write_end ? *write_end : filter_end ? *filter_end : read_end;
    end.frames = stages->written();
    return end;
}

}  // namespace

SESSION_RESULT run_frame_stages(FRAME_STAGES* stages, STREAM_FILTER* filter) {
    return filter->threads == 1 ? filter_one_by_one(stages, filter)
                                : filter_in_threads(stages, filter);
}

}  // namespace varnel::cli
