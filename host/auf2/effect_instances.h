// The filter's state per effect instance: a project holds many objects, each
// of which may carry the filter, so every effect instance (the host's
// effect_id) has a core context of its own, holding its history.
//
// What the contexts hold, their fixed tables and their histories, is counted
// to the byte and kept within a budget: past it, the instances used least
// recently and not in a call give up their contexts, and a dropped instance
// starts afresh on its next frame. An instance alone past the budget keeps
// nothing from one call to the next. Calls for different instances run at
// once; calls for one instance take turns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "reduce/reduce.h"
#include "scale/rgba8.h"

namespace varnel::auf2 {

// One gibibyte of contexts in all.
constexpr size_t CONTEXT_BUDGET_BYTES = size_t(1) << 30;

// What an instance's context holds, to the byte: `allocator` takes its
// blocks from `source` and counts them in held_bytes.
struct CHARGED_MEMORY {
    explicit CHARGED_MEMORY(const REDUCE_ALLOCATOR* source);
    CHARGED_MEMORY(const CHARGED_MEMORY&) = delete;
    CHARGED_MEMORY& operator=(const CHARGED_MEMORY&) = delete;

    size_t held_bytes = 0;
    const REDUCE_ALLOCATOR* source;
    REDUCE_ALLOCATOR allocator;  // its user is this record
};

struct EFFECT_INSTANCE {
    explicit EFFECT_INSTANCE(const REDUCE_ALLOCATOR* source) : memory(source) {}

    std::mutex calls;       // held through each call, so that one runs at a time
    CHARGED_MEMORY memory;  // outlives the context
    REDUCE_CONTEXT_OWNER context{&memory.allocator};
    int32_t width = 0;  // the image size the context's history is of
    int32_t height = 0;
    int users = 0;  // calls in or waiting for `calls`; never dropped while above 0
    uint64_t last_use = 0;
};

// A call's work buffers, kept for the next call: the host's image, its pixels
// on the core's scale and the mask of those taking part.
struct FRAME_BUFFERS {
    PIXEL_RGBA* image = nullptr;
    PIXEL_YC* pixels = nullptr;
    uint8_t* taking_part = nullptr;
    size_t capacity = 0;  // pixels of room in each
    FRAME_BUFFERS* next_idle = nullptr;
};

// Every instance and work buffer goes with the record, which only its owner
// may still be using then.
struct EFFECT_INSTANCES {
    EFFECT_INSTANCES() = default;
    ~EFFECT_INSTANCES();
    EFFECT_INSTANCES(const EFFECT_INSTANCES&) = delete;
    EFFECT_INSTANCES& operator=(const EFFECT_INSTANCES&) = delete;

    size_t budget_bytes = CONTEXT_BUDGET_BYTES;
    REDUCE_ALLOCATOR allocator = HEAP_ALLOCATOR;  // all memory comes from here

    // Guards everything below and every change to a context's memory.
    std::mutex lock;
    size_t held_bytes = 0;  // what all contexts hold
    uint64_t clock = 0;     // counts uses, for last_use
    std::unordered_map<int64_t, std::unique_ptr<EFFECT_INSTANCE>> by_effect_id;
    FRAME_BUFFERS* idle_buffers = nullptr;  // as many as calls ever ran at once
};

// The instance of `effect_id`, made when new, marked used and held for one
// call: on return the caller has it to itself until leave_instance().
EFFECT_INSTANCE* enter_instance(EFFECT_INSTANCES* all, int64_t effect_id);
void leave_instance(EFFECT_INSTANCES* all, EFFECT_INSTANCE* instance);

// Readies an entered instance's context for a frame of width x height
// pixels (at most INT32_MAX in all): a new size starts its history afresh.
// Then drops idle instances, least recently used first, while the contexts
// hold more than the budget. False when the memory cannot be had.
bool prepare_instance(EFFECT_INSTANCES* all, EFFECT_INSTANCE* instance, int32_t width,
                      int32_t height, bool time_axis);

// Work buffers with room for n pixels, null when the memory cannot be had;
// give them back when the call is done.
FRAME_BUFFERS* take_buffers(EFFECT_INSTANCES* all, size_t n);
void give_back_buffers(EFFECT_INSTANCES* all, FRAME_BUFFERS* buffers);

// Releases every instance not in a call, and every idle work buffer.
void release_idle_instances(EFFECT_INSTANCES* all);

// enter_instance() and leave_instance() for one scope.
class INSTANCE_CALL {
  public:
    INSTANCE_CALL(EFFECT_INSTANCES* all, int64_t effect_id)
        : all_(all), instance_(enter_instance(all, effect_id)) {}
    ~INSTANCE_CALL() { leave_instance(all_, instance_); }
    INSTANCE_CALL(const INSTANCE_CALL&) = delete;
    INSTANCE_CALL& operator=(const INSTANCE_CALL&) = delete;
    EFFECT_INSTANCE* get() const { return instance_; }

  private:
    EFFECT_INSTANCES* all_;
    EFFECT_INSTANCE* instance_;
};

// take_buffers() and give_back_buffers() for one scope.
class BUFFERS_LOAN {
  public:
    BUFFERS_LOAN(EFFECT_INSTANCES* all, size_t n) : all_(all), buffers_(take_buffers(all, n)) {}
    ~BUFFERS_LOAN() { give_back_buffers(all_, buffers_); }
    BUFFERS_LOAN(const BUFFERS_LOAN&) = delete;
    BUFFERS_LOAN& operator=(const BUFFERS_LOAN&) = delete;
    FRAME_BUFFERS* get() const { return buffers_; }

  private:
    EFFECT_INSTANCES* all_;
    FRAME_BUFFERS* buffers_;
};

}  // namespace varnel::auf2
