#include "cli/filter_stream.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <semaphore>
#include <thread>

#include "cli/yc48.h"
#include "reduce/time_axis.h"

namespace {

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

struct HISTORY_OWNER {
    TIME_AXIS_HISTORY history = EMPTY_HISTORY;
    ~HISTORY_OWNER() { release_history(&history); }
};

// A frame as read, and its pixels on the host's scale.
struct LOADED_FRAME {
    std::unique_ptr<uint8_t[]> planes;
    std::unique_ptr<PIXEL_YC[]> pixels;
    std::string header;
    FRAME_READ read;
    std::string error;
};

// Reads and converts frames on a thread of its own, one ahead of the filter,
// into two slots taken in turn: frame k goes to slots[k % 2]. Only this
// thread touches the input once it has started.
struct READ_AHEAD {
    FILE* in;
    const Y4M_STREAM* stream;
    const YC48_TABLES* tables;
    LOADED_FRAME slots[2];
    std::counting_semaphore<2> wanted{0};  // a stop may follow a request not yet taken
    std::binary_semaphore ready{0};
    std::atomic<bool> stopping{false};
    std::thread thread;

    ~READ_AHEAD() {
        if (!thread.joinable()) return;
        stopping = true;
        wanted.release();
        thread.join();
    }
};

void read_frames(READ_AHEAD* r) {
    for (int64_t frame = 0;; ++frame) {
        r->wanted.acquire();
        if (r->stopping) return;
        LOADED_FRAME& slot = r->slots[frame % 2];
        slot.read =
            read_y4m_frame(r->in, *r->stream, frame, &slot.header, slot.planes.get(), &slot.error);
        if (slot.read == FRAME_READ::FRAME)
            frame_to_yc48(slot.planes.get(), *r->stream, *r->tables, slot.pixels.get());
        r->ready.release();
    }
}

bool allocate_slots(READ_AHEAD* r, size_t frame_bytes, size_t pixels) {
    for (LOADED_FRAME& slot : r->slots) {
        slot.planes = allocate<uint8_t>(frame_bytes);
        slot.pixels = allocate<PIXEL_YC>(pixels);
        if (!slot.planes || !slot.pixels) return false;
    }
    return true;
}

}  // namespace

RUN_RESULT filter_stream(FILE* in, FILE* out, const Y4M_STREAM& stream,
                         const FILTER_OPTIONS& options, const FRAME_HOOK& after_frame) {
    const size_t n = size_t(stream.width) * stream.height;
    auto planes_out = allocate<uint8_t>(stream.frame_bytes);
    std::unique_ptr<YC48_TABLES> tables(new (std::nothrow) YC48_TABLES);
    READ_AHEAD ahead;
    ahead.in = in;
    ahead.stream = &stream;
    ahead.tables = tables.get();
    if (!planes_out || !tables || !allocate_slots(&ahead, stream.frame_bytes, n))
        return failed(0, "a " + std::to_string(stream.width) + "x" + std::to_string(stream.height) +
                             " frame is too large to allocate");
    build_yc48_tables(stream.layout.depth, tables.get());
    HISTORY_OWNER owner;
    TIME_AXIS_HISTORY* history = options.time_axis ? &owner.history : nullptr;

    if (fwrite(stream.header.data(), 1, stream.header.size(), out) != stream.header.size())
        return write_failed(0);
    ahead.thread = std::thread(read_frames, &ahead);
    ahead.wanted.release();
    for (int64_t frame = 0;; ++frame) {
        ahead.ready.acquire();
        LOADED_FRAME& slot = ahead.slots[frame % 2];
        if (slot.read == FRAME_READ::END) return {RUN_END::FINISHED, frame, ""};
        if (slot.read == FRAME_READ::FAILED) return failed(frame, slot.error);
        if (frame > INT32_MAX) return failed(frame, "more frames than the time axis can number");
        ahead.wanted.release();  // the next frame, into the other slot

        PIXEL_YC* pixels = slot.pixels.get();
        REDUCE_STATS stats;
        if (!reduce_frame(pixels, int32_t(n), options.settings, int32_t(frame), history, &stats))
            return failed(frame, "out of memory filtering frame " + std::to_string(frame));
        frame_from_yc48(pixels, stream, *tables, planes_out.get());
        const FRAME_DONE done = {frame,  &stream, slot.planes.get(), planes_out.get(),
                                 pixels, stats};
        std::string error;
        if (after_frame && !after_frame(done, &error)) return failed(frame, error);
        if (!write_y4m_frame(out, slot.header, planes_out.get(), stream.frame_bytes))
            return write_failed(frame);
    }
}
