#include "cli/session/filter_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "cli/session/frame_pipeline.h"
#include "cli/signals/stop_signals.h"
#include "frames/planar_filter.h"
#include "threads/worker_pool.h"

namespace varnel::cli {

namespace {

SESSION_RESULT write_failed(const OUTPUT_FILE& out, int64_t frames, int error) {
    if (error == EPIPE) return {SESSION_END::OUTPUT_CLOSED, frames, ""};
    return failed_session(frames, output_error(out, error));
}

// The stages of one session over a stream.
class STREAM_SESSION final : public FRAME_STAGES {
  public:
    STREAM_SESSION(STREAM_FILTER* filter, FILE* in, OUTPUT_FILE* out, const Y4M_STREAM& stream,
                   const varnel::REDUCE_SETTINGS& settings, const FRAME_HOOK& after_frame)
        : filter_(filter),
          in_(in),
          out_(out),
          stream_(stream),
          settings_(settings),
          after_frame_(after_frame) {}

    // Reads the frame and takes it in, which needs no context; a result when
    // the stream ends there or fails.
    std::optional<SESSION_RESULT> read(int64_t frame, FRAME_READ_IN* read_in) override {
        std::string error;
        const FRAME_READ read = read_y4m_frame(in_, stream_, frame, &read_in->header,
                                               read_in->frame.planes.get(), &error);
        if (read == FRAME_READ::END) return SESSION_RESULT{SESSION_END::FINISHED, frame, ""};
        if (read == FRAME_READ::FAILED) return failed_session(frame, error);
        if (frame > INT32_MAX)
            return failed_session(frame, "more frames than the time axis can number");
        read_in->samples_above_depth = samples_above_depth(read_in->frame.planes.get(), stream_);
        varnel::take_frame_in(filter_->planar, &read_in->frame);
        return std::nullopt;
    }

    bool filter(FRAME_FILTERED* filtered) override {
        varnel::REDUCE_SETTINGS settings = settings_;
        settings.time_axis = settings_.time_axis && !filter_->without_history;
        const bool done = varnel::filter_planar_frame(&filter_->planar, &filtered->read_in->frame,
                                                      filtered->planes_out, settings,
                                                      int32_t(filtered->frame), &filtered->stats);
        filtered->stats.time_axis_lost |= settings_.time_axis && !settings.time_axis;
        return done;
    }

    // Writes a filtered frame and shows it to the hook; a result when the session
    // ends there. The first one starts the output.
    std::optional<SESSION_RESULT> write(const FRAME_FILTERED& filtered) override {
        if (filtered.frame == 0)
            if (std::optional<SESSION_RESULT> end = begin_output()) return end;
        const FRAME_READ_IN* read_in = filtered.read_in;
        int write_error = write_output(out_, read_in->header.data(), read_in->header.size());
        if (!write_error)
            write_error = write_output(out_, filtered.planes_out, stream_.frame_bytes);
        if (write_error) return write_failed(*out_, filtered.frame, write_error);
        mark_whole(out_);
        written_ = filtered.frame + 1;
        const FRAME_DONE done = {filtered.frame,      &stream_,       read_in->frame.planes.get(),
                                 filtered.planes_out, filtered.stats, read_in->samples_above_depth};
        std::string error;
        if (after_frame_ && !after_frame_(done, &error))
            return failed_session(filtered.frame + 1, error);
        return std::nullopt;
    }

    int64_t written() const override { return written_; }

    // Empties the output where varnel opened it and writes the stream's
    // header: only once the first frame is filtered, its memory had, or the
    // stream has ended with none, so that a session that stops before leaves the
    // output as it found it.
    std::optional<SESSION_RESULT> begin_output() {
        int error = start_output(out_);
        if (!error) error = write_output(out_, stream_.header.data(), stream_.header.size());
        if (error) return write_failed(*out_, 0, error);
        mark_whole(out_);
        return std::nullopt;
    }

  private:
    STREAM_FILTER* filter_;
    FILE* in_;
    OUTPUT_FILE* out_;
    const Y4M_STREAM& stream_;
    const varnel::REDUCE_SETTINGS& settings_;
    const FRAME_HOOK& after_frame_;
    int64_t written_ = 0;
};

// Beyond the three stages' threads, the rest and the filtering thread split
// each frame into bands; where they cannot be had, the stages' threads do
// the work alone.
void lend_band_threads(int threads, STREAM_FILTER* filter) {
    if (threads <= 3) return;
    // Deaf, as the stages' threads are: a stop signal must reach the thread
    // whose read of the input may be waiting.
    start_deaf_to_stop_signals([&] {
        try {
            filter->band_threads = std::make_unique<varnel::WORKER_POOL>(threads - 2);
        } catch (const std::exception&) {
        }
    });
    if (!filter->band_threads) return;
    varnel::set_reduce_executor(filter->planar.context.get(), filter->band_threads->executor());
}

// A stream of no frames is its header alone.
SESSION_RESULT filter_frames(STREAM_SESSION* run, STREAM_FILTER* filter) {
    const SESSION_RESULT result = run_frame_stages(run, filter);
    if (result.end == SESSION_END::FINISHED && result.frames == 0)
        if (std::optional<SESSION_RESULT> end = run->begin_output()) return *end;
    return result;
}

}  // namespace

bool prepare_stream_filter(const Y4M_STREAM& stream, int threads, bool time_axis, uint64_t memory,
                           STREAM_FILTER* filter, std::string* error) {
    const varnel::PLANAR_FRAME shape = planar_frame(stream);
    const varnel::PLANAR_PATH path = varnel::planar_path_for(shape);
    // A frame in hand for each thread; and one written while another is
    // filtered.
    filter->threads = std::min(threads, 3);
    filter->frames_in.resize(size_t(filter->threads));
    filter->planes_out.resize(filter->threads == 3 ? 2 : 1);
    lend_band_threads(threads, filter);
    const varnel::PLANAR_MEMORY need =
        varnel::planar_memory(shape, path, *filter->planar.context.get());
    const uint64_t frames = need.filter + filter->frames_in.size() * need.frame_in +
                            filter->planes_out.size() * stream.frame_bytes;
    filter->without_history = time_axis && frames + need.history > memory;
    bool ready = frames <= memory && varnel::prepare_planar_filter(shape, path, &filter->planar);
    for (varnel::HEAP_ARRAY<uint8_t>& planes_out : filter->planes_out) {
        if (ready) planes_out = varnel::heap_array<uint8_t>(stream.frame_bytes);
        ready = ready && planes_out;
    }
    for (FRAME_READ_IN& read_in : filter->frames_in)
        ready = ready && varnel::prepare_frame_in(filter->planar, &read_in.frame);
    if (!ready) {
        *error = "a " + std::to_string(stream.width) + "x" + std::to_string(stream.height) +
                 " frame is too large to allocate";
    }
    return ready;
}

uint64_t memory_to_be_had() {
    std::ifstream meminfo("/proc/meminfo");
    uint64_t kilobytes = 0;
    bool available_known = false;
    for (std::string line; std::getline(meminfo, line);) {
        const bool available = line.starts_with("MemAvailable:");
        if (!available && !line.starts_with("SwapFree:")) continue;
        kilobytes += std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
        available_known = available_known || available;
    }
    return available_known ? kilobytes * 1024 : UINT64_MAX;
}

SESSION_RESULT filter_stream(STREAM_FILTER* filter, FILE* in, OUTPUT_FILE* out,
                             const Y4M_STREAM& stream, const varnel::REDUCE_SETTINGS& settings,
                             const FRAME_HOOK& after_frame) {
    STREAM_SESSION run(filter, in, out, stream, settings, after_frame);
    try {
        return filter_frames(&run, filter);
    } catch (const std::bad_alloc&) {  // a small allocation; the large ones are had up front
        return failed_session(run.written(), "out of memory");
    }
}

}  // namespace varnel::cli
