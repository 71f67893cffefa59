#include "cli/filter_stream.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "cli/coded_frames.h"
#include "scale/yc48.h"

namespace {

using varnel::PIXEL_YC;

template <typename T>
std::unique_ptr<T[]> allocate(size_t n) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

RUN_RESULT failed(int64_t frames, std::string error) {
    return {RUN_END::FAILED, frames, std::move(error)};
}

RUN_RESULT write_failed(int64_t frames) {
    if (errno == EPIPE) return {RUN_END::OUTPUT_CLOSED, frames, ""};
    return failed(frames, std::string("cannot write the output: ") + std::strerror(errno));
}

}  // namespace

RUN_RESULT filter_stream(FILE* in, FILE* out, const Y4M_STREAM& stream,
                         const varnel::REDUCE_SETTINGS& settings, const FRAME_HOOK& after_frame) {
    const size_t n = size_t(stream.width) * stream.height;
    auto planes_in = allocate<uint8_t>(stream.frame_bytes);
    auto planes_out = allocate<uint8_t>(stream.frame_bytes);
    auto pixels = allocate<PIXEL_YC>(n);
    std::unique_ptr<varnel::YC48_TABLES> tables(new (std::nothrow) varnel::YC48_TABLES);
    if (!planes_in || !planes_out || !pixels || !tables)
        return failed(0, "a " + std::to_string(stream.width) + "x" + std::to_string(stream.height) +
                             " frame is too large to allocate");
    varnel::build_yc48_tables(stream.layout.depth, tables.get());
    varnel::REDUCE_CONTEXT_OWNER context;
    const varnel::PLANAR_FRAME shape = planar_frame(stream);
    // 8-bit frames are filtered in their own codes.
    CODED_FRAMES coded;
    const bool in_codes = stream.layout.depth == 8;
    if (in_codes && !make_coded_frames(shape, &coded))
        return failed(0, "a " + std::to_string(stream.width) + "x" + std::to_string(stream.height) +
                             " frame is too large to allocate");

    if (fwrite(stream.header.data(), 1, stream.header.size(), out) != stream.header.size())
        return write_failed(0);
    std::string header, error;
    for (int64_t frame = 0;; ++frame) {
        const FRAME_READ read = read_y4m_frame(in, stream, frame, &header, planes_in.get(), &error);
        if (read == FRAME_READ::END) return {RUN_END::FINISHED, frame, ""};
        if (read == FRAME_READ::FAILED) return failed(frame, error);
        if (frame > INT32_MAX) return failed(frame, "more frames than the time axis can number");

        varnel::REDUCE_STATS stats;
        bool filtered;
        if (in_codes) {
            filtered = filter_coded_frame(context.get(), &coded, planes_in.get(), planes_out.get(),
                                          settings, int32_t(frame), &stats);
        } else {
            varnel::frame_to_yc48(planes_in.get(), shape, *tables, pixels.get());
            filtered = varnel::reduce_frame(context.get(), pixels.get(), nullptr, int32_t(n),
                                            settings, int32_t(frame), &stats);
            varnel::frame_from_yc48(pixels.get(), shape, *tables, planes_out.get());
        }
        if (!filtered)
            return failed(frame, "out of memory filtering frame " + std::to_string(frame));
        const FRAME_DONE done = {frame, &stream, planes_in.get(), planes_out.get(), stats};
        if (after_frame && !after_frame(done, &error)) return failed(frame, error);
        if (!write_y4m_frame(out, header, planes_out.get(), stream.frame_bytes))
            return write_failed(frame);
    }
}
