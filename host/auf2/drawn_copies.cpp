/*
 * Keeps a reduce context for each drawn copy, counts the bytes these contexts hold against one
 * budget, and pools the work buffers that calls borrow. A call goes through enter_copy,
 * prepare_copy and leave_copy, and holds the copy's own lock from the first to the last, so calls
 * on one copy run one after another. The map, the totals, the use clock and the idle buffer list
 * are shared under all->lock. When room is short, prepare_copy drops idle copies that have fallen
 * out of use, or lets the copy go without its history for that call.
 */
#include "host/auf2/drawn_copies.h"

#include <chrono>
#include <iterator>
#include <limits>
#include <new>

#include "host/auf2/memory_budget.h"

namespace varnel::auf2 {

namespace {

// ---- Counting what the contexts hold -----------------------------------------

// Each block starts with its size, so that its release takes off what it
// added.
struct alignas(std::max_align_t) BLOCK_HEADER {
    // The size asked for, without the header. The struct's alignment makes its size a multiple of
    // that alignment, so the memory just after it is as well aligned as the header.
    size_t bytes;
};

void* charged_allocate(void* user, size_t bytes) {
    auto* memory = static_cast<CHARGED_MEMORY*>(user);
    // Adding the header to a size this large would wrap round to a small block.
    if (bytes > std::numeric_limits<size_t>::max() - sizeof(BLOCK_HEADER)) return nullptr;
    auto* header =
        static_cast<BLOCK_HEADER*>(allocate_block(*memory->source, sizeof(BLOCK_HEADER) + bytes));
    if (!header) return nullptr;
    header->bytes = bytes;
    memory->held_bytes += bytes;
    return header + 1;
}

void charged_release(void* user, void* block) {
    if (!block) return;
    auto* memory = static_cast<CHARGED_MEMORY*>(user);
    BLOCK_HEADER* header = static_cast<BLOCK_HEADER*>(block) - 1;
    memory->held_bytes -= header->bytes;
    release_block(*memory->source, header);
}

// Runs `change` on the copy's context and brings the total up to date with
// what the context holds after it. The caller holds all->lock.
template <class CHANGE>
bool change_context(DRAWN_COPIES* all, DRAWN_COPY* copy, CHANGE change) {
    const size_t before = copy->memory.held_bytes;
    const bool done = change(copy->context.get());
    // The old share comes off and the new one goes on, even when the change failed, since it may
    // have kept part of what it took: a total of 1000 with a copy going from 300 to 500 becomes
    // 1200.
    all->held_bytes = all->held_bytes - before + copy->memory.held_bytes;
    return done;
}

void release_context(DRAWN_COPIES* all, DRAWN_COPY* copy) {
    change_context(all, copy, [](REDUCE_CONTEXT* context) {
        release_reduce_context(context);
        return true;
    });
}

bool reserve(DRAWN_COPIES* all, DRAWN_COPY* copy, int32_t n, bool time_axis) {
    return change_context(all, copy, [&](REDUCE_CONTEXT* context) {
        return reserve_context(context, n, time_axis, true);
    });
}

// ---- Dropping copies ------------------------------------------------------------

using COPY_MAP = decltype(DRAWN_COPIES::copies);

bool idle(const DRAWN_COPY& copy) {
    return copy.users == 0;
}

bool empty(const DRAWN_COPY& copy) {
    return copy.memory.held_bytes == 0;
}

// The caller holds all->lock; nobody holds an idle copy's call lock, and
// nobody can take it without all->lock.
COPY_MAP::iterator drop(DRAWN_COPIES* all, COPY_MAP::iterator it) {
    DRAWN_COPY* copy = it->second.get();
    // Tested before the release, which would make any copy look empty and take one off the count
    // that was never added.
    if (empty(*copy)) --all->empty_copies;
    release_context(all, copy);
    return all->copies.erase(it);
}

// Whether `requester` may take the room of `other`: an idle copy holding
// memory that has not been called since the requester's previous call.
bool may_take_room_of(const DRAWN_COPY& requester, const DRAWN_COPY& other) {
    // Copies drawn in turn thus spare each other: if A, B and C were called at 1, 2 and 3 and A
    // comes again at 4, its previous use is 1, and neither B nor C is older than that.
    return &other != &requester && idle(other) && !empty(other) &&
           other.last_use < requester.previous_use;
}

COPY_MAP::iterator least_recent_room(DRAWN_COPIES* all, const DRAWN_COPY& requester) {
    auto chosen = all->copies.end();
    for (auto it = all->copies.begin(); it != all->copies.end(); ++it)
        if (may_take_room_of(requester, *it->second) &&
            (chosen == all->copies.end() || it->second->last_use < chosen->second->last_use))
            chosen = it;
    return chosen;
}

// Makes `extra` bytes of room within the budget for `requester`, dropping
// the copies it may take the room of, least recently used first, but only
// when that makes enough: false, with nothing dropped, when it cannot.
bool make_room(DRAWN_COPIES* all, const DRAWN_COPY& requester, size_t extra) {
    // Compared in two steps so that nothing wraps, neither the sum of held and extra nor the
    // difference when the total is already past the budget.
    const auto fits = [&](size_t held) {
        return held <= all->budget_bytes && extra <= all->budget_bytes - held;
    };
    if (fits(all->held_bytes)) return true;
    size_t could_free = 0;
    for (const auto& [key, other] : all->copies)
        if (may_take_room_of(requester, *other)) could_free += other->memory.held_bytes;
    if (!fits(all->held_bytes - could_free)) return false;
    // The check above ensures a candidate is left while this runs. With a budget of 100, 90 held
    // and 30 wanted, the total must fall to 70: idle copies of 15 and 10 bytes both go, leaving
    // 65.
    while (!fits(all->held_bytes))
        drop(all, least_recent_room(all, requester));
    return true;
}

// Keeps the idle copies that hold nothing to MOST_EMPTY_COPIES, forgetting
// the least recently used.
void forget_empty_copies(DRAWN_COPIES* all) {
    while (all->empty_copies > MOST_EMPTY_COPIES) {
        auto oldest = all->copies.end();
        for (auto it = all->copies.begin(); it != all->copies.end(); ++it)
            if (idle(*it->second) && empty(*it->second) &&
                (oldest == all->copies.end() || it->second->last_use < oldest->second->last_use))
                oldest = it;
        // The drop also lowers empty_copies, which ends the loop.
        drop(all, oldest);
    }
}

// ---- Work buffers -------------------------------------------------------------------

void release_arrays(const REDUCE_ALLOCATOR& allocator, FRAME_BUFFERS* buffers) {
    release_block(allocator, buffers->image);
    release_block(allocator, buffers->pixels);
    release_block(allocator, buffers->taking_part);
    release_block(allocator, buffers->remapped);
    // Cleared because take_buffers, after a failed growth, releases the same buffers a second time
    // through release_buffers.
    buffers->remapped = nullptr;
    buffers->image = nullptr;
    buffers->pixels = nullptr;
    buffers->taking_part = nullptr;
    buffers->capacity = 0;
    buffers->image_pixel_bytes = 0;
}

bool grow_arrays(const REDUCE_ALLOCATOR& allocator, FRAME_BUFFERS* buffers, size_t n,
                 size_t pixel_bytes) {
    if (buffers->capacity >= n && buffers->image_pixel_bytes >= pixel_bytes) return true;
    // The old arrays go before the new ones are made, so their contents are lost and both sets are
    // not held at once.
    release_arrays(allocator, buffers);
    buffers->image = allocate_block(allocator, n * pixel_bytes);
    buffers->pixels = static_cast<PIXEL_YC*>(allocate_block(allocator, n * sizeof(PIXEL_YC)));
    buffers->taking_part = static_cast<uint8_t*>(allocate_block(allocator, n));
    const bool half_floats = pixel_bytes == sizeof(varnel::PIXEL_HF64);
    if (half_floats)
        buffers->remapped = static_cast<PIXEL_YC*>(allocate_block(allocator, n * sizeof(PIXEL_YC)));
    if (!buffers->image || !buffers->pixels || !buffers->taking_part ||
        (half_floats && !buffers->remapped)) {
        release_arrays(allocator, buffers);
        return false;
    }
    buffers->capacity = n;
    buffers->image_pixel_bytes = pixel_bytes;
    return true;
}

void release_buffers(DRAWN_COPIES* all, FRAME_BUFFERS* buffers) {
    release_arrays(all->allocator, buffers);
    release_reduce_tables(all->allocator, buffers->tables);
    delete buffers;
}

// Releases the idle buffers no call has needed for a while, or all of them.
// The caller holds all->lock, or is the last to use `all`.
void release_idle_buffers(DRAWN_COPIES* all, bool lingering_too) {
    const uint64_t now = all->now_ms();
    // The link points at whichever pointer leads to the current buffer, the list's head or a
    // next_idle, so unlinking needs no special case for the first.
    for (FRAME_BUFFERS** link = &all->idle_buffers; *link;) {
        FRAME_BUFFERS* buffers = *link;
        if (lingering_too || now - buffers->last_needed_ms >= BUFFER_LINGER_MS) {
            *link = buffers->next_idle;
            release_buffers(all, buffers);
        } else {
            link = &buffers->next_idle;
        }
    }
}

}  // namespace

// Only the difference between two readings means anything; the clock does not go backwards, so an
// unsigned difference does not wrap.
uint64_t steady_clock_ms() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The allocator carries this object's address, so the object must stay where it was built while
// any block from it lives.
CHARGED_MEMORY::CHARGED_MEMORY(const REDUCE_ALLOCATOR* source)
    : source(source), allocator{charged_allocate, charged_release, this} {}

DRAWN_COPIES::DRAWN_COPIES() : budget_bytes(default_context_budget()) {}

DRAWN_COPIES::~DRAWN_COPIES() {
    // The idle list is a chain of plain pointers that nothing else would free; buffers still lent
    // out are not on it.
    release_idle_buffers(this, true);
}

DRAWN_COPY* enter_copy(DRAWN_COPIES* all, const COPY_KEY& key) {
    DRAWN_COPY* copy;
    {
        std::lock_guard<std::mutex> guard(all->lock);
        auto found = all->copies.find(key);
        // The count covers idle copies only, so an empty one leaves it as this call enters, tested
        // before users goes up. A new copy was never in it.
        if (found == all->copies.end()) {
            found =
                all->copies.emplace(key, std::make_unique<DRAWN_COPY>(key, &all->allocator)).first;
            set_reduce_executor(found->second->context.get(), all->executor);
        } else if (idle(*found->second) && empty(*found->second))
            --all->empty_copies;
        copy = found->second.get();
        // Counted before waiting for the copy's lock, so that nobody drops the copy in the
        // meantime.
        ++copy->users;
        copy->previous_use = copy->last_use;
        copy->last_use = ++all->clock;
    }
    // Taken after all->lock is let go: leave_copy takes all->lock while the copy's lock is held,
    // so waiting here with both would deadlock.
    copy->calls.lock();
    return copy;
}

void leave_copy(DRAWN_COPIES* all, DRAWN_COPY* copy) {
    std::lock_guard<std::mutex> guard(all->lock);
    // What was reserved past the budget lasts for this one call.
    if (copy->goes_without) release_context(all, copy);
    copy->goes_without = false;
    // Unlocked before the copy can be erased below, as a locked mutex must not be destroyed.
    copy->calls.unlock();
    if (--copy->users > 0) return;
    if (copy->instance_gone) {
        release_context(all, copy);
        // Erased directly, since drop would take the now empty copy off a count it has not joined.
        all->copies.erase(all->copies.find(copy->key));
        return;
    }
    if (empty(*copy)) ++all->empty_copies;
    // This may forget the very copy being left, so the caller must not use it afterwards.
    forget_empty_copies(all);
}

bool prepare_copy(DRAWN_COPIES* all, DRAWN_COPY* copy, int32_t width, int32_t height,
                  bool time_axis) {
    std::lock_guard<std::mutex> guard(all->lock);
    // Both sides are compared, not the product: 100 by 200 and 200 by 100 have as many pixels but
    // lay them out differently.
    if (width != copy->width || height != copy->height) {
        release_context(all, copy);
        copy->width = width;
        copy->height = height;
    }
    const int32_t n = width * height;
    const size_t wanted = reserved_context_bytes(copy->context.get(), n, time_axis, true);
    const size_t held = copy->memory.held_bytes;
    // Only growth needs room: a copy holding 40 bytes and wanting 100 asks for 60.
    if (wanted > held && !make_room(all, *copy, wanted - held)) {
        // Whatever it holds is of no use for this frame: it could not be
        // held against anything.
        release_context(all, copy);
        // Tells leave_copy to release the context. The smaller reservation is made without asking
        // for room, so the total may pass the budget until then.
        copy->goes_without = true;
        return reserve(all, copy, n, false);
    }
    return reserve(all, copy, n, time_axis);
}

FRAME_BUFFERS* take_buffers(DRAWN_COPIES* all, size_t n, size_t pixel_bytes) {
    FRAME_BUFFERS* buffers;
    {
        std::lock_guard<std::mutex> guard(all->lock);
        buffers = all->idle_buffers;
        if (buffers) all->idle_buffers = buffers->next_idle;
    }
    // Once off the list the buffers belong to this call alone, so the allocations run without
    // all->lock.
    if (!buffers) buffers = new (std::nothrow) FRAME_BUFFERS;
    if (buffers && !buffers->tables) buffers->tables = make_reduce_tables(all->allocator);
    if (buffers && (!buffers->tables || !grow_arrays(all->allocator, buffers, n, pixel_bytes))) {
        release_buffers(all, buffers);
        return nullptr;
    }
    return buffers;
}

void give_back_buffers(DRAWN_COPIES* all, FRAME_BUFFERS* buffers, size_t n) {
    if (!buffers) return;
    std::lock_guard<std::mutex> guard(all->lock);
    // A call using half the capacity or less does not renew the time: at a capacity of 1000
    // pixels, 600 renews it and 500 does not. Buffers grown for a large frame thus go even while
    // small ones keep coming.
    if (n > buffers->capacity / 2) buffers->last_needed_ms = all->now_ms();
    buffers->next_idle = all->idle_buffers;
    all->idle_buffers = buffers;
    release_idle_buffers(all, false);
}

// For a copy its caller has entered: emptying an idle one here would leave empty_copies too low.
void drop_history(DRAWN_COPIES* all, DRAWN_COPY* copy) {
    std::lock_guard<std::mutex> guard(all->lock);
    release_context(all, copy);
}

void forget_instance(DRAWN_COPIES* all, int64_t token) {
    std::lock_guard<std::mutex> guard(all->lock);
    // The lowest key the instance can have, so the walk starts at its first copy and ends at the
    // first key of another.
    const COPY_KEY first = {true, token, std::numeric_limits<int64_t>::min(),
                            std::numeric_limits<int32_t>::min()};
    for (auto it = all->copies.lower_bound(first);
         it != all->copies.end() && it->first.by_token && it->first.instance_id == token;) {
        if (idle(*it->second)) {
            it = drop(all, it);
        } else {
            // A call is still using or awaiting this copy; the last one to leave erases it.
            it->second->instance_gone = true;
            ++it;
        }
    }
}

void release_idle_copies(DRAWN_COPIES* all) {
    std::lock_guard<std::mutex> guard(all->lock);
    for (auto it = all->copies.begin(); it != all->copies.end();)
        it = idle(*it->second) ? drop(all, it) : std::next(it);
    // Copies in use and buffers lent to running calls stay.
    release_idle_buffers(all, true);
}

}  // namespace varnel::auf2
