/*
 * Counts the process's threads from Linux's own list, polls until that count or a counter gets
 * where a test needs it, and loads the cores with spinning threads.
 */
#include "tests/support/process_threads.h"
#include "tests/support/busy_cores.h"

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <thread>

int process_threads() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        // The entries "." and ".." are no threads, so names that start with a dot add nothing.
        while (const dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

int process_threads_settled(int expected) {
    for (int wait = 0; wait < 1000 && process_threads() != expected; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return process_threads();
}

BUSY_CORES::BUSY_CORES() {
    // hardware_concurrency() may give 0 when it cannot tell; two threads spin even then.
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned c = 0; c < cores; ++c)
        spinners_.emplace_back([this] {
            while (!stop_.load(std::memory_order_relaxed)) {
            }
        });
}

BUSY_CORES::~BUSY_CORES() {
    // Set before the joins, which would otherwise wait forever on spinning threads.
    stop_ = true;
    for (std::thread& spinner : spinners_)
        spinner.join();
}

void wait_for_more(const std::atomic<int>& count, int more) {
    // The start is read once: from 5 with `more` 3, this returns at 8, however long that takes.
    for (const int seen = count.load(); count.load() < seen + more;)
        std::this_thread::yield();
}
