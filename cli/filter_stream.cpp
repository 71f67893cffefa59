#include "cli/filter_stream.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "cli/stop_signals.h"
#include "scale/yc48_codes.h"

namespace {

using varnel::PIXEL_YC;

template <typename T>
std::unique_ptr<T[]> allocate(size_t n) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

RUN_RESULT failed(int64_t frames, std::string error) {
    return {RUN_END::FAILED, frames, std::move(error)};
}

RUN_RESULT write_failed(const OUTPUT_FILE& out, int64_t frames, int error) {
    if (error == EPIPE) return {RUN_END::OUTPUT_CLOSED, frames, ""};
    return failed(frames, output_error(out, error));
}

int32_t pixel_count(const Y4M_STREAM& stream) {
    return int32_t(int64_t(stream.width) * stream.height);  // the header keeps it within
}

// What the run shares between reading frames and filtering them.
struct RUN {
    STREAM_FILTER* filter;
    FILE* in;
    OUTPUT_FILE* out;
    const Y4M_STREAM& stream;
    const varnel::REDUCE_SETTINGS& settings;
    const FRAME_HOOK& after_frame;
    varnel::PLANAR_FRAME shape;
    int64_t written = 0;
};

// Reads frame number `frame` into `read_in` and does what needs no context;
// a result when the stream ends there or fails.
std::optional<RUN_RESULT> read_frame(RUN* run, int64_t frame, FRAME_READ_IN* read_in) {
    std::string error;
    const FRAME_READ read = read_y4m_frame(run->in, run->stream, frame, &read_in->header,
                                           read_in->planes.get(), &error);
    if (read == FRAME_READ::END) return RUN_RESULT{RUN_END::FINISHED, frame, ""};
    if (read == FRAME_READ::FAILED) return failed(frame, error);
    if (frame > INT32_MAX) return failed(frame, "more frames than the time axis can number");
    if (run->filter->coded)
        varnel::count_frame_codes(read_in->planes.get(), run->shape, &read_in->counts);
    else
        varnel::frame_to_yc48(read_in->planes.get(), run->shape, *run->filter->tables,
                              read_in->pixels.get());
    return std::nullopt;
}

// 8-bit frames are filtered in their own codes, deeper ones on the YC48 scale.
bool filter_frame(RUN* run, FRAME_READ_IN* read_in, int32_t frame, uint8_t* planes_out,
                  varnel::REDUCE_STATS* stats) {
    STREAM_FILTER* filter = run->filter;
    if (filter->coded)
        return filter_counted_frame(filter->context.get(), filter->coded.get(), read_in->counts,
                                    read_in->planes.get(), planes_out, run->settings, frame, stats);
    const bool done = varnel::reduce_frame(filter->context.get(), read_in->pixels.get(), nullptr,
                                           pixel_count(run->stream), run->settings, frame, stats);
    varnel::frame_from_yc48(read_in->pixels.get(), run->shape, *filter->tables, planes_out);
    return done;
}

// A frame filtered, to be written.
struct FRAME_FILTERED {
    int64_t frame;
    FRAME_READ_IN* read_in;
    uint8_t* planes_out;
    varnel::REDUCE_STATS stats;
};

// Writes a filtered frame and shows it to the hook; a result when the run
// ends there.
std::optional<RUN_RESULT> write_frame(RUN* run, const FRAME_FILTERED& filtered) {
    const FRAME_READ_IN* read_in = filtered.read_in;
    int write_error = write_output(run->out, read_in->header.data(), read_in->header.size());
    if (!write_error)
        write_error = write_output(run->out, filtered.planes_out, run->stream.frame_bytes);
    if (write_error) return write_failed(*run->out, filtered.frame, write_error);
    mark_whole(run->out);
    run->written = filtered.frame + 1;
    const FRAME_DONE done = {filtered.frame, &run->stream, read_in->planes.get(),
                             filtered.planes_out, filtered.stats};
    std::string error;
    if (run->after_frame && !run->after_frame(done, &error))
        return failed(filtered.frame + 1, error);
    return std::nullopt;
}

std::optional<RUN_RESULT> filter_and_write_frame(RUN* run, FRAME_FILTERED* filtered) {
    if (!filter_frame(run, filtered->read_in, int32_t(filtered->frame), filtered->planes_out,
                      &filtered->stats))
        return failed(filtered->frame,
                      "out of memory filtering frame " + std::to_string(filtered->frame));
    return write_frame(run, *filtered);
}

RUN_RESULT filter_one_by_one(RUN* run) {
    FRAME_FILTERED filtered = {0, &run->filter->frames_in[0], run->filter->planes_out[0].get(), {}};
    for (;; ++filtered.frame) {
        if (std::optional<RUN_RESULT> end = read_frame(run, filtered.frame, filtered.read_in))
            return *end;
        if (std::optional<RUN_RESULT> end = filter_and_write_frame(run, &filtered)) return *end;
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
    HANDOFF<FRAME_READ_IN*> free_in, read;
    HANDOFF<uint8_t*> free_out;
    HANDOFF<FRAME_FILTERED> filtered;
    bool own_writer;
};

// Ends the run for the stages before: nothing more is read, or filtered.
void stop_before_writing(PIPELINE* pipeline) {
    pipeline->free_in.end(true);
    pipeline->free_out.end(true);
}

void give_back(PIPELINE* pipeline, const FRAME_FILTERED& filtered) {
    pipeline->free_in.push(filtered.read_in);
    pipeline->free_out.push(filtered.planes_out);
}

std::optional<RUN_RESULT> write_frames_filtered(RUN* run, PIPELINE* pipeline) {
    while (const std::optional<FRAME_FILTERED> filtered = pipeline->filtered.pop()) {
        if (std::optional<RUN_RESULT> end = write_frame(run, *filtered)) {
            stop_before_writing(pipeline);
            return end;
        }
        give_back(pipeline, *filtered);
    }
    return std::nullopt;
}

std::optional<RUN_RESULT> filter_frames_read(RUN* run, PIPELINE* pipeline) {
    for (int64_t frame = 0;; ++frame) {
        const std::optional<FRAME_READ_IN*> read_in = pipeline->read.pop();
        const std::optional<uint8_t*> planes_out =
            read_in ? pipeline->free_out.pop() : std::nullopt;
        if (!planes_out) {
            pipeline->filtered.end(false);
            return std::nullopt;
        }
        FRAME_FILTERED filtered = {frame, *read_in, *planes_out, {}};
        std::optional<RUN_RESULT> end;
        if (!pipeline->own_writer) {
            end = filter_and_write_frame(run, &filtered);
        } else if (!filter_frame(run, *read_in, int32_t(frame), *planes_out, &filtered.stats)) {
            end = failed(frame, "out of memory filtering frame " + std::to_string(frame));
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
// the run, and the stages before it.
std::thread start_stage(RUN* run, PIPELINE* pipeline, std::optional<RUN_RESULT>* end,
                        std::optional<RUN_RESULT> (*stage)(RUN*, PIPELINE*)) {
    return std::thread([=] {
        try {
            *end = stage(run, pipeline);
        } catch (const std::bad_alloc&) {
            *end = failed(0, "out of memory");  // the frames whole are counted at the end
            pipeline->filtered.end(false);
            stop_before_writing(pipeline);
        }
    });
}

// The reading thread: frames into free buffers until the input ends, the
// stages after it have, or a signal asks to stop.
RUN_RESULT read_frames(RUN* run, PIPELINE* pipeline) {
    for (int64_t frame = 0;; ++frame) {
        const std::optional<FRAME_READ_IN*> read_in = pipeline->free_in.pop();
        if (!read_in) return failed(frame, "");  // the run ended after this stage
        // A signal taken while no read was waiting must not leave the next
        // one waiting on a stalled input.
        if (stop_signal()) return failed(frame, "stopped by a signal");
        if (std::optional<RUN_RESULT> end = read_frame(run, frame, *read_in)) return *end;
        pipeline->read.push(*read_in);
    }
}

// Reads in this thread, which the stop signals reach, and filters and
// writes in others: a thread for each with three threads or more, one for
// both with two.
RUN_RESULT filter_in_threads(RUN* run, int threads) {
    PIPELINE pipeline;
    for (FRAME_READ_IN& read_in : run->filter->frames_in)
        pipeline.free_in.push(&read_in);
    for (std::unique_ptr<uint8_t[]>& planes_out : run->filter->planes_out)
        pipeline.free_out.push(planes_out.get());
    std::optional<RUN_RESULT> filter_end, write_end;
    std::thread filterer, writer;
    start_deaf_to_stop_signals([&] {
        try {  // where fewer threads can be had, the ones there are do the work
            if (threads > 2)
                writer = start_stage(run, &pipeline, &write_end, write_frames_filtered);
            pipeline.own_writer = writer.joinable();
            filterer = start_stage(run, &pipeline, &filter_end, filter_frames_read);
        } catch (const std::system_error&) {
        }
    });
    if (!filterer.joinable()) {
        pipeline.filtered.end(false);
        if (writer.joinable()) writer.join();
        return filter_one_by_one(run);
    }
    RUN_RESULT read_end;
    try {
        read_end = read_frames(run, &pipeline);
    } catch (const std::bad_alloc&) {
        read_end = failed(0, "out of memory");
    }
    pipeline.read.end(false);
    filterer.join();
    if (writer.joinable()) writer.join();
    // The first stage to end the run, in the order frames pass, tells why,
    // with the frames written whole.
    RUN_RESULT end = write_end ? *write_end : filter_end ? *filter_end : read_end;
    end.frames = run->written;
    return end;
}

RUN_RESULT filter_frames(RUN* run) {
    if (const int error =
            write_output(run->out, run->stream.header.data(), run->stream.header.size()))
        return write_failed(*run->out, 0, error);
    mark_whole(run->out);
    const int threads = run->filter->threads;
    return threads == 1 ? filter_one_by_one(run) : filter_in_threads(run, threads);
}

}  // namespace

bool prepare_stream_filter(const Y4M_STREAM& stream, const varnel::REDUCE_SETTINGS& settings,
                           int threads, STREAM_FILTER* filter, std::string* error) {
    const int32_t n = pixel_count(stream);
    const bool coded = stream.layout.depth == 8;
    varnel::REDUCE_CONTEXT* context = filter->context.get();
    // A frame in hand for each thread; and one written while another is
    // filtered.
    filter->threads = std::min(threads, 3);
    filter->frames_in.resize(size_t(filter->threads));
    filter->planes_out.resize(filter->threads == 3 ? 2 : 1);
    bool ready = true;
    for (std::unique_ptr<uint8_t[]>& planes_out : filter->planes_out) {
        planes_out = allocate<uint8_t>(stream.frame_bytes);
        ready = ready && planes_out;
    }
    for (FRAME_READ_IN& read_in : filter->frames_in) {
        read_in.planes = allocate<uint8_t>(stream.frame_bytes);
        ready = ready && read_in.planes;
        if (!coded) {
            read_in.pixels = allocate<PIXEL_YC>(size_t(n));
            ready = ready && read_in.pixels;
        }
    }
    if (coded) {
        filter->coded.reset(new (std::nothrow) CODED_FRAMES);
        ready =
            ready && filter->coded &&
            make_coded_frames(planar_frame(stream), filter->coded.get()) &&
            varnel::reserve_coded_context(context, n, filter->coded->values, settings.time_axis);
    } else {
        filter->tables.reset(new (std::nothrow) varnel::YC48_TABLES);
        ready = ready && filter->tables &&
                varnel::reserve_context(context, n, settings.time_axis, false);
        if (ready) varnel::build_yc48_tables(stream.layout.depth, filter->tables.get());
    }
    if (!ready) {
        *error = "a " + std::to_string(stream.width) + "x" + std::to_string(stream.height) +
                 " frame is too large to allocate";
    }
    return ready;
}

RUN_RESULT filter_stream(STREAM_FILTER* filter, FILE* in, OUTPUT_FILE* out,
                         const Y4M_STREAM& stream, const varnel::REDUCE_SETTINGS& settings,
                         const FRAME_HOOK& after_frame) {
    RUN run = {filter, in, out, stream, settings, after_frame, planar_frame(stream)};
    try {
        return filter_frames(&run);
    } catch (const std::bad_alloc&) {  // a small allocation; the large ones are had up front
        return failed(run.written, "out of memory");
    }
}
