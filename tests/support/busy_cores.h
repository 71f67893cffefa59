// A machine whose every core is busy, for the tests of what must hold there
// too: a thread for each core that spins for as long as the object lives.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

class BUSY_CORES {
  public:
    BUSY_CORES();
    ~BUSY_CORES();
    BUSY_CORES(const BUSY_CORES&) = delete;
    BUSY_CORES& operator=(const BUSY_CORES&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
};
