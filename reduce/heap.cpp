// The C heap as the core's allocator, which a context made without one uses.
//
// On Linux a large block is had on whole transparent huge pages: it starts on
// one, is rounded up to a whole number of them, and is advised as such. A
// fresh context's tables and history, and a front end's frame buffers, then
// cost a page fault every 2 MiB rather than every 4 KiB, and it was those
// faults that made a first 3840x2160 frame several times as slow as the next.
// The advice is only advice: a kernel that grants no huge pages leaves the
// block on small ones, as good as a plain one. A large block is cut from a
// larger one of malloc's, so each block keeps, just before it, the pointer
// malloc gave, for heap_release() to free. Elsewhere, the Windows modules
// among them, every block is malloc's as it comes.
#include <cstdint>
#include <cstdlib>

#include "reduce/reduce.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace varnel {

#if defined(__linux__)

namespace {

// Room for the pointer malloc gave, keeping malloc's alignment.
constexpr size_t HEADER_BYTES = 16;

void*& malloc_block_of(void* block) {
    return static_cast<void**>(block)[-1];
}

// `bytes` from malloc (calloc when `zeroed`), on huge pages when large.
void* heap_block(size_t bytes, bool zeroed) {
    const auto had = [zeroed](size_t room) {
        return zeroed ? std::calloc(1, room) : std::malloc(room);
    };
    if (bytes < HUGE_BLOCK_BYTES) {
        if (bytes > SIZE_MAX - HEADER_BYTES) return nullptr;
        void* malloc_block = had(HEADER_BYTES + bytes);
        if (!malloc_block) return nullptr;
        void* block = static_cast<char*>(malloc_block) + HEADER_BYTES;
        malloc_block_of(block) = malloc_block;
        return block;
    }
    if (bytes > SIZE_MAX - 2 * HUGE_PAGE_BYTES - HEADER_BYTES) return nullptr;
    const size_t whole = (bytes + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    void* malloc_block = had(HEADER_BYTES + HUGE_PAGE_BYTES + whole);
    if (!malloc_block) return nullptr;
    const uintptr_t start =
        (uintptr_t(malloc_block) + HEADER_BYTES + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    void* block = reinterpret_cast<void*>(start);
    malloc_block_of(block) = malloc_block;
    // A kernel without huge pages refuses the advice; the block is as good.
    madvise(block, whole, MADV_HUGEPAGE);
    return block;
}

}  // namespace

void* heap_allocate(void*, size_t bytes) {
    return heap_block(bytes, false);
}

void* heap_allocate_zeroed(void*, size_t bytes) {
    return heap_block(bytes, true);
}

void heap_release(void*, void* block) {
    if (block) std::free(malloc_block_of(block));
}

#else

void* heap_allocate(void*, size_t bytes) {
    return std::malloc(bytes);
}

void* heap_allocate_zeroed(void*, size_t bytes) {
    return std::calloc(1, bytes);
}

void heap_release(void*, void* block) {
    std::free(block);
}

#endif

}  // namespace varnel
