// Reading ahead of a kernel's long streams through memory: on the processors
// measured, their own prefetch ran too short a way ahead of a frame's pixels
// to hide the memory's latency. Private to each unit that includes it, as
// pixel_words.h is, since units built for wider registers include it too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace varnel {

namespace {

// How far ahead of a stream's position its lines are asked for.
constexpr size_t PREFETCH_AHEAD = 8192;

// The lines of the BYTES a step reads from `p`, asked for PREFETCH_AHEAD
// bytes ahead: a hint, which never faults, so that a stream's end may pass
// its array's. The address is made as an integer for the same reason.
template <size_t BYTES, int WRITE = 0>
[[gnu::always_inline]] inline void prefetch_ahead(const void* p) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(p) + PREFETCH_AHEAD;
    for (size_t line = 0; line < BYTES; line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(at + line), WRITE);
}

}  // namespace

}  // namespace varnel
