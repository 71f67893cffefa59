#include "cli/filter_stream.h"

#include <cerrno>
#include <new>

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

// 8-bit frames are filtered in their own codes, deeper ones on the YC48 scale.
bool filter_frame(STREAM_FILTER* filter, const varnel::PLANAR_FRAME& shape, int32_t n,
                  const varnel::REDUCE_SETTINGS& settings, int32_t frame,
                  varnel::REDUCE_STATS* stats) {
    if (filter->coded)
        return filter_coded_frame(filter->context.get(), filter->coded.get(),
                                  filter->planes_in.get(), filter->planes_out.get(), settings,
                                  frame, stats);
    varnel::frame_to_yc48(filter->planes_in.get(), shape, *filter->tables, filter->pixels.get());
    const bool done = varnel::reduce_frame(filter->context.get(), filter->pixels.get(), nullptr, n,
                                           settings, frame, stats);
    varnel::frame_from_yc48(filter->pixels.get(), shape, *filter->tables, filter->planes_out.get());
    return done;
}

RUN_RESULT filter_frames(STREAM_FILTER* filter, FILE* in, OUTPUT_FILE* out,
                         const Y4M_STREAM& stream, const varnel::REDUCE_SETTINGS& settings,
                         const FRAME_HOOK& after_frame, int64_t* written) {
    const int32_t n = pixel_count(stream);
    const varnel::PLANAR_FRAME shape = planar_frame(stream);
    if (const int error = write_output(out, stream.header.data(), stream.header.size()))
        return write_failed(*out, 0, error);
    mark_whole(out);
    std::string header, error;
    for (int64_t frame = 0;; ++frame) {
        const FRAME_READ read =
            read_y4m_frame(in, stream, frame, &header, filter->planes_in.get(), &error);
        if (read == FRAME_READ::END) return {RUN_END::FINISHED, frame, ""};
        if (read == FRAME_READ::FAILED) return failed(frame, error);
        if (frame > INT32_MAX) return failed(frame, "more frames than the time axis can number");

        varnel::REDUCE_STATS stats;
        if (!filter_frame(filter, shape, n, settings, int32_t(frame), &stats))
            return failed(frame, "out of memory filtering frame " + std::to_string(frame));
        int write_error = write_output(out, header.data(), header.size());
        if (!write_error)
            write_error = write_output(out, filter->planes_out.get(), stream.frame_bytes);
        if (write_error) return write_failed(*out, frame, write_error);
        mark_whole(out);
        *written = frame + 1;
        const FRAME_DONE done = {frame, &stream, filter->planes_in.get(), filter->planes_out.get(),
                                 stats};
        if (after_frame && !after_frame(done, &error)) return failed(frame + 1, error);
    }
}

}  // namespace

bool prepare_stream_filter(const Y4M_STREAM& stream, const varnel::REDUCE_SETTINGS& settings,
                           STREAM_FILTER* filter, std::string* error) {
    const int32_t n = pixel_count(stream);
    varnel::REDUCE_CONTEXT* context = filter->context.get();
    filter->planes_in = allocate<uint8_t>(stream.frame_bytes);
    filter->planes_out = allocate<uint8_t>(stream.frame_bytes);
    bool ready = filter->planes_in && filter->planes_out;
    if (stream.layout.depth == 8) {
        filter->coded.reset(new (std::nothrow) CODED_FRAMES);
        ready =
            ready && filter->coded &&
            make_coded_frames(planar_frame(stream), filter->coded.get()) &&
            varnel::reserve_coded_context(context, n, filter->coded->values, settings.time_axis);
    } else {
        filter->pixels = allocate<PIXEL_YC>(size_t(n));
        filter->tables.reset(new (std::nothrow) varnel::YC48_TABLES);
        ready = ready && filter->pixels && filter->tables &&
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
    int64_t written = 0;
    try {
        return filter_frames(filter, in, out, stream, settings, after_frame, &written);
    } catch (const std::bad_alloc&) {  // a small allocation; the large ones are had up front
        return failed(written, "out of memory");
    }
}
