// An allocator for the core whose every block ends where an inaccessible
// page begins, so that a read or a write past a block's end faults. Blocks
// are aligned as malloc's are, to 16 bytes: a block of a multiple of 16
// bytes ends right at its guard.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "reduce/reduce.h"

struct GUARDED_ALLOCATOR {
    static constexpr size_t ALIGNMENT = 16;

    static varnel::REDUCE_ALLOCATOR allocator() { return {allocate, release, nullptr}; }

    // The mapping's start and length lie in the 16 bytes before the block.
    static void* allocate(void*, size_t bytes) {
        const size_t page = size_t(sysconf(_SC_PAGE_SIZE));
        const size_t rounded = (bytes + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;
        const size_t pages = (rounded + ALIGNMENT + page - 1) / page;
        const size_t length = (pages + 1) * page;
        void* mapping =
            mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) return nullptr;
        auto* base = static_cast<unsigned char*>(mapping);
        if (mprotect(base + pages * page, page, PROT_NONE) != 0) {
            munmap(mapping, length);
            return nullptr;
        }
        unsigned char* block = base + pages * page - rounded;
        reinterpret_cast<size_t*>(block)[-1] = length;
        reinterpret_cast<void**>(block)[-2] = mapping;
        return block;
    }

    static void release(void*, void* block) {
        if (!block) return;
        munmap(static_cast<void**>(block)[-2], static_cast<size_t*>(block)[-1]);
    }
};
