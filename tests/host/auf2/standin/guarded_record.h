// Room for a host record that ends where an inaccessible page begins, as the
// record's last byte at the end of the host's allocation would: a module that
// reads past the record a host of its version hands over faults at once.
// Shared by the host stand-in and the adapter's tests.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace standin {

class GUARDED_RECORD {
  public:
    // `bytes` of the record, at most a page, copied from `content`.
    GUARDED_RECORD(const void* content, size_t bytes) : bytes_(bytes) {
#ifdef _WIN32
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        page_ = system.dwPageSize;
        base_ = static_cast<unsigned char*>(
            VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        if (!base_ || !VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &old)) std::abort();
#else
        page_ = size_t(sysconf(_SC_PAGE_SIZE));
        void* base =
            mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED ||
            mprotect(static_cast<unsigned char*>(base) + page_, page_, PROT_NONE) != 0)
            std::abort();
        base_ = static_cast<unsigned char*>(base);
#endif
        if (bytes > page_) std::abort();
        std::memcpy(get(), content, bytes);
    }
    ~GUARDED_RECORD() {
#ifdef _WIN32
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        munmap(base_, 2 * page_);
#endif
    }
    GUARDED_RECORD(const GUARDED_RECORD&) = delete;
    GUARDED_RECORD& operator=(const GUARDED_RECORD&) = delete;

    void* get() const {
        return base_ + page_ - bytes_;
    }
    // Whether the record still holds `content`'s bytes.
    bool holds(const void* content) const {
        return std::memcmp(get(), content, bytes_) == 0;
    }

  private:
    size_t bytes_;
    size_t page_;
    unsigned char* base_;
};

}  // namespace standin
