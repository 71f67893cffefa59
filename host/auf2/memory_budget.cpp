/*
 * Sets the byte budget for the copies' contexts: a usable environment value wins, capped at
 * physical memory, otherwise a clamped quarter of that memory applies. A failed memory query
 * yields 0, which both paths accept.
 */
#include "host/auf2/memory_budget.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace varnel::auf2 {

namespace {

uint64_t physical_memory_bytes() {
#ifdef _WIN32
    MEMORYSTATUSEX status = {};
    // GlobalMemoryStatusEx fails unless the size is filled in first.
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
#else
    const long pages = sysconf(_SC_PHYS_PAGES), page_bytes = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && page_bytes > 0 ? uint64_t(pages) * uint64_t(page_bytes) : 0;
#endif
}

}  // namespace

size_t budget_for_memory(uint64_t physical_bytes) {
    const uint64_t share = physical_bytes / BUDGET_SHARE_DIVISOR;
    // 8 GiB gives 2 GiB; an unknown 0 is raised to the 1 GiB floor.
    return size_t(std::clamp<uint64_t>(share, BUDGET_FLOOR_BYTES, BUDGET_CEILING_BYTES));
}

size_t budget_from(const char* variable, uint64_t physical_bytes) {
    // strtoull alone would skip leading spaces and wrap "-1" to a huge number.
    if (variable && *variable >= '0' && *variable <= '9') {
        char* end;
        errno = 0;
        const unsigned long long mib = std::strtoull(variable, &end, 10);
        // Rejects trailing text such as "512M", and values whose product with MIB would overflow.
        if (*end == 0 && errno == 0 && mib > 0 && mib <= SIZE_MAX / MIB) {
            // More than the machine has would be no budget at all.
            const uint64_t bytes = uint64_t(mib) * MIB;
            return size_t(physical_bytes > 0 ? std::min(bytes, physical_bytes) : bytes);
        }
    }
    return budget_for_memory(physical_bytes);
}

size_t default_context_budget() {
    return budget_from(std::getenv(BUDGET_VARIABLE), physical_memory_bytes());
}

}  // namespace varnel::auf2
