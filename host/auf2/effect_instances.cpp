/*
 * Keeps one reduction context per effect id and drops idle ones while the byte total is over
 * budget. A call enters an instance, prepares its context for the frame size, borrows work buffers
 * and leaves again. Two locks share the work: the record's lock guards the map, the byte total and
 * the idle buffer list, while each instance's own lock is held from enter to leave. Allocations
 * made by a context pass through a counting allocator, and the difference is carried into the
 * total after each change.
 */
#include "host/auf2/effect_instances.h"

#include <cstddef>
#include <iterator>
#include <limits>
#include <new>

namespace varnel::auf2 {

namespace {

// ---- Counting what the contexts hold -----------------------------------------

// Each block starts with its size, so that its release takes off what it
// added.
struct alignas(std::max_align_t) BLOCK_HEADER {
    size_t bytes;
};

// The count takes in the bytes asked for, not the header: with a 16-byte header, a request for 100
// takes 116 from the source and adds 100.
void* charged_allocate(void* user, size_t bytes) {
    auto* memory = static_cast<CHARGED_MEMORY*>(user);
    // Without this check the sum below could wrap and yield a block far smaller than asked for.
    if (bytes > std::numeric_limits<size_t>::max() - sizeof(BLOCK_HEADER)) return nullptr;
    auto* header =
        static_cast<BLOCK_HEADER*>(allocate_block(*memory->source, sizeof(BLOCK_HEADER) + bytes));
    if (!header) return nullptr;
    header->bytes = bytes;
    memory->held_bytes += bytes;
    // The header's alignment makes its size a multiple of the strictest fundamental alignment, so
    // the address after it is as well aligned as the header.
    return header + 1;
}

void charged_release(void* user, void* block) {
    if (!block) return;
    auto* memory = static_cast<CHARGED_MEMORY*>(user);
    BLOCK_HEADER* header = static_cast<BLOCK_HEADER*>(block) - 1;
    memory->held_bytes -= header->bytes;
    release_block(*memory->source, header);
}

// Runs `change` on the instance's context and brings the total up to date
// with what the context holds after it. The caller holds all->lock. Only
// changes grow a context: the reserve of prepare_instance() covers the
// call's own.
template <class CHANGE>
bool change_context(EFFECT_INSTANCES* all, EFFECT_INSTANCE* instance, CHANGE change) {
    const size_t before = instance->memory.held_bytes;
    const bool done = change(instance->context.get());
    // The difference is applied even when the change fails, since it may have released or taken
    // blocks first. With a total of 500 and an instance going from 200 to 50, the total becomes
    // 350.
    all->held_bytes = all->held_bytes - before + instance->memory.held_bytes;
    return done;
}

void release_context(EFFECT_INSTANCES* all, EFFECT_INSTANCE* instance) {
    change_context(all, instance, [](REDUCE_CONTEXT* context) {
        release_reduce_context(context);
        return true;
    });
}

// ---- Dropping instances -----------------------------------------------------------

using INSTANCE_MAP = decltype(EFFECT_INSTANCES::by_effect_id);

// Scans the whole map. With last uses 3, 5 and 7, and the first in a call, the one at 5 is chosen;
// end() means that none is idle.
INSTANCE_MAP::iterator least_recent_idle(INSTANCE_MAP& instances) {
    auto chosen = instances.end();
    for (auto it = instances.begin(); it != instances.end(); ++it) {
        const EFFECT_INSTANCE& instance = *it->second;
        if (instance.users == 0 &&
            (chosen == instances.end() || instance.last_use < chosen->second->last_use))
            chosen = it;
    }
    return chosen;
}

// The caller holds all->lock; nobody holds an idle instance's call lock, and
// nobody can take it without all->lock.
void drop(EFFECT_INSTANCES* all, INSTANCE_MAP::iterator it) {
    // Must come before the erase: destroying the instance would lower only its own count and leave
    // its bytes in the total.
    release_context(all, it->second.get());
    all->by_effect_id.erase(it);
}

void keep_to_budget(EFFECT_INSTANCES* all) {
    while (all->held_bytes > all->budget_bytes) {
        const auto victim = least_recent_idle(all->by_effect_id);
        // What remains belongs to calls in progress, so the total may stay over budget until one
        // of them leaves.
        if (victim == all->by_effect_id.end()) return;
        drop(all, victim);
    }
}

// ---- Work buffers -------------------------------------------------------------------

void release_arrays(const REDUCE_ALLOCATOR& allocator, FRAME_BUFFERS* buffers) {
    release_block(allocator, buffers->image);
    release_block(allocator, buffers->pixels);
    release_block(allocator, buffers->taking_part);
    buffers->image = nullptr;
    buffers->pixels = nullptr;
    buffers->taking_part = nullptr;
    buffers->capacity = 0;
}

bool grow_arrays(const REDUCE_ALLOCATOR& allocator, FRAME_BUFFERS* buffers, size_t n) {
    if (buffers->capacity >= n) return true;
    // The old arrays go before the new ones are taken, so both sets never exist together; their
    // contents are lost.
    release_arrays(allocator, buffers);
    buffers->image = static_cast<PIXEL_RGBA*>(allocate_block(allocator, n * sizeof(PIXEL_RGBA)));
    buffers->pixels = static_cast<PIXEL_YC*>(allocate_block(allocator, n * sizeof(PIXEL_YC)));
    buffers->taking_part = static_cast<uint8_t*>(allocate_block(allocator, n));
    if (!buffers->image || !buffers->pixels || !buffers->taking_part) {
        release_arrays(allocator, buffers);
        return false;
    }
    buffers->capacity = n;
    return true;
}

// The caller holds all->lock, or is the last to use `all`.
void release_idle_buffers(EFFECT_INSTANCES* all) {
    while (FRAME_BUFFERS* buffers = all->idle_buffers) {
        all->idle_buffers = buffers->next_idle;
        release_arrays(all->allocator, buffers);
        delete buffers;
    }
}

}  // namespace

CHARGED_MEMORY::CHARGED_MEMORY(const REDUCE_ALLOCATOR* source)
    : source(source), allocator{charged_allocate, charged_release, this} {}

EFFECT_INSTANCES::~EFFECT_INSTANCES() {
    // The instances go afterwards with the map, which is declared after the allocator their memory
    // points to and so is destroyed before it.
    release_idle_buffers(this);
}

EFFECT_INSTANCE* enter_instance(EFFECT_INSTANCES* all, int64_t effect_id) {
    EFFECT_INSTANCE* instance;
    {
        std::lock_guard<std::mutex> guard(all->lock);
        auto found = all->by_effect_id.find(effect_id);
        if (found == all->by_effect_id.end())
            found = all->by_effect_id
                        .emplace(effect_id, std::make_unique<EFFECT_INSTANCE>(&all->allocator))
                        .first;
        // The map owns instances through pointers, so this address survives a rehash by later
        // insertions.
        instance = found->second.get();
        // Counted before waiting below, so that the instance cannot be dropped once the record's
        // lock is let go.
        ++instance->users;
        instance->last_use = ++all->clock;
    }
    // Taken outside the record's lock: the call holding it needs that lock to prepare and to
    // leave, and would deadlock with a waiter that kept it.
    instance->calls.lock();
    return instance;
}

void leave_instance(EFFECT_INSTANCES* all, EFFECT_INSTANCE* instance) {
    // Unlocked while still counted as a user; after the decrement another thread could drop the
    // instance, and this mutex with it.
    instance->calls.unlock();
    std::lock_guard<std::mutex> guard(all->lock);
    --instance->users;
    // Calls in progress may have taken the contexts past the budget.
    keep_to_budget(all);
}

bool prepare_instance(EFFECT_INSTANCES* all, EFFECT_INSTANCE* instance, int32_t width,
                      int32_t height, bool time_axis) {
    std::lock_guard<std::mutex> guard(all->lock);
    const bool ready = change_context(all, instance, [&](REDUCE_CONTEXT* context) {
        // Both sides are compared because the reserve sees only their product: 1920x1080 and
        // 1080x1920 both give 2073600.
        if (width != instance->width || height != instance->height) {
            release_reduce_context(context);
            instance->width = width;
            instance->height = height;
        }
        return reserve_context(context, width * height, time_axis, true);
    });
    // The entered instance counts as in use, so this can drop others but not the one just readied.
    keep_to_budget(all);
    return ready;
}

FRAME_BUFFERS* take_buffers(EFFECT_INSTANCES* all, size_t n) {
    FRAME_BUFFERS* buffers;
    {
        std::lock_guard<std::mutex> guard(all->lock);
        buffers = all->idle_buffers;
        if (buffers) all->idle_buffers = buffers->next_idle;
    }
    if (!buffers) buffers = new (std::nothrow) FRAME_BUFFERS;
    if (buffers && !grow_arrays(all->allocator, buffers, n)) {
        // The record goes back with no arrays and a capacity of 0, so a later call can try again
        // with it.
        give_back_buffers(all, buffers);
        return nullptr;
    }
    return buffers;
}

void give_back_buffers(EFFECT_INSTANCES* all, FRAME_BUFFERS* buffers) {
    if (!buffers) return;
    std::lock_guard<std::mutex> guard(all->lock);
    buffers->next_idle = all->idle_buffers;
    all->idle_buffers = buffers;
}

void release_idle_instances(EFFECT_INSTANCES* all) {
    std::lock_guard<std::mutex> guard(all->lock);
    for (auto it = all->by_effect_id.begin(); it != all->by_effect_id.end();) {
        // Fetched first, because dropping an entry invalidates its own iterator but not the
        // others.
        const auto next = std::next(it);
        if (it->second->users == 0) drop(all, it);
        it = next;
    }
    release_idle_buffers(all);
}

}  // namespace varnel::auf2
