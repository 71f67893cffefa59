#include "cli/filter_stream.h"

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
bool filter_frame(RUN* run, FRAME_READ_IN* read_in, int32_t frame, varnel::REDUCE_STATS* stats) {
    STREAM_FILTER* filter = run->filter;
    if (filter->coded)
        return filter_counted_frame(filter->context.get(), filter->coded.get(), read_in->counts,
                                    read_in->planes.get(), filter->planes_out.get(), run->settings,
                                    frame, stats);
    const bool done = varnel::reduce_frame(filter->context.get(), read_in->pixels.get(), nullptr,
                                           pixel_count(run->stream), run->settings, frame, stats);
    varnel::frame_from_yc48(read_in->pixels.get(), run->shape, *filter->tables,
                            filter->planes_out.get());
    return done;
}

// Filters and writes a frame read in; a result when the run ends there.
std::optional<RUN_RESULT> write_frame(RUN* run, int64_t frame, FRAME_READ_IN* read_in) {
    varnel::REDUCE_STATS stats;
    if (!filter_frame(run, read_in, int32_t(frame), &stats))
        return failed(frame, "out of memory filtering frame " + std::to_string(frame));
    const uint8_t* planes_out = run->filter->planes_out.get();
    int write_error = write_output(run->out, read_in->header.data(), read_in->header.size());
    if (!write_error) write_error = write_output(run->out, planes_out, run->stream.frame_bytes);
    if (write_error) return write_failed(*run->out, frame, write_error);
    mark_whole(run->out);
    run->written = frame + 1;
    const FRAME_DONE done = {frame, &run->stream, read_in->planes.get(), planes_out, stats};
    std::string error;
    if (run->after_frame && !run->after_frame(done, &error)) return failed(frame + 1, error);
    return std::nullopt;
}

RUN_RESULT filter_one_by_one(RUN* run) {
    FRAME_READ_IN* read_in = &run->filter->frames_in[0];
    for (int64_t frame = 0;; ++frame) {
        if (std::optional<RUN_RESULT> end = read_frame(run, frame, read_in)) return *end;
        if (std::optional<RUN_RESULT> end = write_frame(run, frame, read_in)) return *end;
    }
}

// Frames read in, passed in order from the reading thread to the writing one
// and back, once written, to be read into again.
struct FRAME_QUEUE {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<FRAME_READ_IN*> read, free;
    std::optional<RUN_RESULT> input_end;  // after the frames in `read`
    bool output_ended = false;
};

// The writing thread: every frame read, in order, until the input's end or
// the first error.
RUN_RESULT write_frames_read(RUN* run, FRAME_QUEUE* queue) {
    for (int64_t frame = 0;; ++frame) {
        FRAME_READ_IN* read_in;
        {
            std::unique_lock lock(queue->mutex);
            queue->changed.wait(lock, [&] { return !queue->read.empty() || queue->input_end; });
            if (queue->read.empty()) return *queue->input_end;
            read_in = queue->read.front();
            queue->read.pop_front();
        }
        std::optional<RUN_RESULT> end;
        try {
            end = write_frame(run, frame, read_in);
        } catch (const std::bad_alloc&) {
            end = failed(run->written, "out of memory");
        }
        std::lock_guard lock(queue->mutex);
        if (end) {
            queue->output_ended = true;
            queue->changed.notify_all();
            return *end;
        }
        queue->free.push_back(read_in);
        queue->changed.notify_all();
    }
}

// The reading thread: frames into free buffers until the input ends, the
// output has, or a signal asks to stop.
RUN_RESULT read_frames(RUN* run, FRAME_QUEUE* queue) {
    for (int64_t frame = 0;; ++frame) {
        FRAME_READ_IN* read_in;
        {
            std::unique_lock lock(queue->mutex);
            queue->changed.wait(lock, [&] { return !queue->free.empty() || queue->output_ended; });
            if (queue->output_ended) return failed(frame, "");
            read_in = queue->free.front();
            queue->free.pop_front();
        }
        // A signal taken while no read was waiting must not leave the next
        // one waiting on a stalled input.
        if (stop_signal()) return failed(frame, "stopped by a signal");
        if (std::optional<RUN_RESULT> end = read_frame(run, frame, read_in)) return *end;
        std::lock_guard lock(queue->mutex);
        queue->read.push_back(read_in);
        queue->changed.notify_all();
    }
}

// Reads in this thread, which the stop signals reach, and filters and writes
// in another.
RUN_RESULT filter_in_two_threads(RUN* run) {
    FRAME_QUEUE queue;
    for (FRAME_READ_IN& read_in : run->filter->frames_in)
        queue.free.push_back(&read_in);
    RUN_RESULT written;
    std::thread writer;
    start_deaf_to_stop_signals([&] {
        try {
            writer = std::thread([&] { written = write_frames_read(run, &queue); });
        } catch (const std::system_error&) {  // no thread to be had: one is enough
        }
    });
    if (!writer.joinable()) return filter_one_by_one(run);
    RUN_RESULT input_end;
    try {
        input_end = read_frames(run, &queue);
    } catch (const std::bad_alloc&) {
        input_end = failed(0, "out of memory");
    }
    {
        std::lock_guard lock(queue.mutex);
        queue.input_end = input_end;
        queue.changed.notify_all();
    }
    writer.join();
    // The frames read and all written: the input's end tells how the run
    // ended, with the frames the writer saw whole.
    written.frames = run->written;
    return written;
}

RUN_RESULT filter_frames(RUN* run) {
    if (const int error =
            write_output(run->out, run->stream.header.data(), run->stream.header.size()))
        return write_failed(*run->out, 0, error);
    mark_whole(run->out);
    return run->filter->frames_in.size() == 1 ? filter_one_by_one(run) : filter_in_two_threads(run);
}

}  // namespace

bool prepare_stream_filter(const Y4M_STREAM& stream, const varnel::REDUCE_SETTINGS& settings,
                           int threads, STREAM_FILTER* filter, std::string* error) {
    const int32_t n = pixel_count(stream);
    const bool coded = stream.layout.depth == 8;
    varnel::REDUCE_CONTEXT* context = filter->context.get();
    filter->planes_out = allocate<uint8_t>(stream.frame_bytes);
    bool ready = bool(filter->planes_out);
    filter->frames_in.resize(threads > 1 ? 2 : 1);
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
