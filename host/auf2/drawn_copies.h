// The filter's state per drawn copy. One effect instance is called once per
// object it applies to (a filter effect may apply to several) and, for an
// object drawn as individual objects (a text one object per character), once
// per part: each such copy, an instance's work on one part of one object, has
// a core context of its own, holding its history, its own frame numbering and
// its own image size.
//
// What the contexts hold, their fixed tables and their histories, is counted
// to the byte and kept within a budget. The host draws the same copies in
// turn, frame after frame, so the copy used least recently is the one needed
// next: a copy needing room may only take it from idle copies not called
// since its own previous call, which the cycle it is in has left behind. When
// those do not give enough, the copy itself goes without: it is filtered as a
// frame with no previous one and keeps nothing. So in a cycle that does not
// fit, the copies that fit keep holding and only the others lose their hold.
// A newcomer, with no previous call, takes room from nobody; from its second
// call on it may take the room of copies the editor has stopped drawing.
//
// Calls for different copies run at once; calls for one copy take turns.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "reduce/reduce.h"
#include "scale/hf64.h"
#include "scale/rgba8.h"

namespace varnel::auf2 {

// What a copy's context holds, to the byte: `allocator` takes its blocks
// from `source` and counts them in held_bytes.
struct CHARGED_MEMORY {
    explicit CHARGED_MEMORY(const REDUCE_ALLOCATOR* source);
    CHARGED_MEMORY(const CHARGED_MEMORY&) = delete;
    CHARGED_MEMORY& operator=(const CHARGED_MEMORY&) = delete;

    size_t held_bytes = 0;
    const REDUCE_ALLOCATOR* source;
    REDUCE_ALLOCATOR allocator;  // its user is this record
};

// Which copy a call is for: its effect instance, the object drawn and the
// part of it.
struct COPY_KEY {
    // The instance by the token the module gave the host for it (with user
    // data), or by its effect_id (0 on hosts that give none).
    bool by_token;
    int64_t instance_id;
    int64_t object_id;
    int32_t index;  // 0 on hosts that do not number the parts

    auto operator<=>(const COPY_KEY&) const = default;
};

struct DRAWN_COPY {
    DRAWN_COPY(const COPY_KEY& key, const REDUCE_ALLOCATOR* source) : key(key), memory(source) {}

    const COPY_KEY key;
    std::mutex calls;       // held through each call, so that one runs at a time
    CHARGED_MEMORY memory;  // outlives the context
    REDUCE_CONTEXT_OWNER context{&memory.allocator};
    int32_t width = 0;  // the image size the context's history is of
    int32_t height = 0;
    int users = 0;               // calls in or waiting for `calls`; never dropped while above 0
    uint64_t last_use = 0;       // the clock at the copy's latest call
    uint64_t previous_use = 0;   // at the one before; 0 for none
    bool goes_without = false;   // this call keeps nothing: no room was to be had
    bool instance_gone = false;  // the host destroyed the instance during a call
};

// A call's work buffers, kept for the next call: the host's image, its pixels
// on the core's scale and the mask of those taking part, and for the host's
// half floats room for their values after the filter, which the write-back
// holds against those before it.
struct FRAME_BUFFERS {
    // The image as the host hands it over: 8-bit RGBA, or its own half
    // floats (PIXEL_HF64), twice the size.
    void* image = nullptr;
    PIXEL_YC* pixels = nullptr;
    uint8_t* taking_part = nullptr;
    PIXEL_YC* remapped = nullptr;  // only with half floats
    // The tables of the core's pass, lent to the copy a call filters, so that
    // the copies hold only their histories.
    varnel::REDUCE_TABLES* tables = nullptr;
    size_t capacity = 0;           // pixels of room in each array
    size_t image_pixel_bytes = 0;  // the bytes of a pixel `image` has room for
    uint64_t last_needed_ms = 0;   // when a call last needed more than half of it
    FRAME_BUFFERS* next_idle = nullptr;
};

// Work buffers not needed at more than half their size for this long go.
constexpr uint64_t BUFFER_LINGER_MS = 10000;

// Idle copies that hold nothing are kept this many at most, for the calls
// they saw, which the budget's rule needs.
constexpr size_t MOST_EMPTY_COPIES = 4096;

uint64_t steady_clock_ms();

// Every drawn copy by its key, with the budget they keep to and the calls'
// work buffers. Every copy and work buffer goes with the record, which only
// its owner may still be using then.
struct DRAWN_COPIES {
    DRAWN_COPIES();
    ~DRAWN_COPIES();
    DRAWN_COPIES(const DRAWN_COPIES&) = delete;
    DRAWN_COPIES& operator=(const DRAWN_COPIES&) = delete;

    size_t budget_bytes;                          // default_context_budget() when made
    REDUCE_ALLOCATOR allocator = HEAP_ALLOCATOR;  // all memory comes from here
    uint64_t (*now_ms)() = steady_clock_ms;       // the work buffers' clock
    // The threads every copy's frames are split over, lent to its context
    // when the copy is made; run_job null: the calling thread alone.
    REDUCE_EXECUTOR executor = {nullptr, nullptr};

    // Guards everything below and every change to a context's memory.
    std::mutex lock;
    size_t held_bytes = 0;    // what all contexts hold
    uint64_t clock = 0;       // counts calls, for last_use
    size_t empty_copies = 0;  // idle copies holding nothing
    std::map<COPY_KEY, std::unique_ptr<DRAWN_COPY>> copies;
    FRAME_BUFFERS* idle_buffers = nullptr;  // at most as many as calls ever ran at once
};

// The copy of `key`, made when new, marked used and held for one call: on
// return the caller has it to itself until leave_copy().
DRAWN_COPY* enter_copy(DRAWN_COPIES* all, const COPY_KEY& key);
void leave_copy(DRAWN_COPIES* all, DRAWN_COPY* copy);

// Readies an entered copy's context for a frame of width x height pixels (at
// most INT32_MAX in all): a new size starts its history afresh. When the
// budget has no room for what the frame needs, as the rule above says, the
// copy is readied to go without: for a frame with no previous one, without the
// time axis, and it keeps nothing after the call. False when the memory
// cannot be had.
bool prepare_copy(DRAWN_COPIES* all, DRAWN_COPY* copy, int32_t width, int32_t height,
                  bool time_axis);

// Work buffers with room for n pixels, the image's of `pixel_bytes` each,
// with `remapped` when `pixel_bytes` is a half-float pixel's, null when the
// memory cannot be had; give them back when the call is done, with the n it
// needed.
FRAME_BUFFERS* take_buffers(DRAWN_COPIES* all, size_t n, size_t pixel_bytes);
void give_back_buffers(DRAWN_COPIES* all, FRAME_BUFFERS* buffers, size_t n);

// Drops an entered copy's history: the frame it holds was never shown.
void drop_history(DRAWN_COPIES* all, DRAWN_COPY* copy);

// Releases every copy of the instance the module gave `token` to; a copy in
// a call goes when the call is done.
void forget_instance(DRAWN_COPIES* all, int64_t token);

// Releases every copy not in a call, and every idle work buffer.
void release_idle_copies(DRAWN_COPIES* all);

// enter_copy() and leave_copy() for one scope.
class COPY_CALL {
  public:
    COPY_CALL(DRAWN_COPIES* all, const COPY_KEY& key) : all_(all), copy_(enter_copy(all, key)) {}
    ~COPY_CALL() { leave_copy(all_, copy_); }
    COPY_CALL(const COPY_CALL&) = delete;
    COPY_CALL& operator=(const COPY_CALL&) = delete;
    DRAWN_COPY* get() const { return copy_; }

  private:
    DRAWN_COPIES* all_;
    DRAWN_COPY* copy_;
};

// take_buffers() and give_back_buffers() for one scope.
class BUFFERS_LOAN {
  public:
    BUFFERS_LOAN(DRAWN_COPIES* all, size_t n, size_t pixel_bytes)
        : all_(all), n_(n), buffers_(take_buffers(all, n, pixel_bytes)) {}
    ~BUFFERS_LOAN() { give_back_buffers(all_, buffers_, n_); }
    BUFFERS_LOAN(const BUFFERS_LOAN&) = delete;
    BUFFERS_LOAN& operator=(const BUFFERS_LOAN&) = delete;
    FRAME_BUFFERS* get() const { return buffers_; }

  private:
    DRAWN_COPIES* all_;
    size_t n_;
    FRAME_BUFFERS* buffers_;
};

}  // namespace varnel::auf2
