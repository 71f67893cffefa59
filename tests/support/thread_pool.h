// Threads of a test's or a benchmark's own that run the core's pieces: each
// run's pieces are taken in turn from a shared counter by the pool's threads
// and the caller, in whatever order they come, until none is left. Between
// runs the threads spin a little before they sleep, as a host's pool does,
// since a frame's passes follow one another within microseconds.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "reduce/reduce.h"

class THREAD_POOL {
  public:
    // `threads` in all, the caller's included.
    explicit THREAD_POOL(int threads) {
        for (int t = 1; t < threads; ++t)
            workers_.emplace_back([this] { serve(); });
    }

    ~THREAD_POOL() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            generation_.fetch_add(1, std::memory_order_release);
        }
        wake_.notify_all();
        for (std::thread& t : workers_)
            t.join();
    }

    THREAD_POOL(const THREAD_POOL&) = delete;
    THREAD_POOL& operator=(const THREAD_POOL&) = delete;

    varnel::REDUCE_EXECUTOR executor() { return {run, this}; }

  private:
    struct JOB {
        void (*piece)(void* work, int index);
        void* work;
        int pieces;
    };

    // About a few tens of microseconds of polling before a thread sleeps.
    static constexpr int SPINS = 20000;

    static void run(void* user, int pieces, void (*piece)(void* work, int index), void* work) {
        auto* pool = static_cast<THREAD_POOL*>(user);
        pool->job_ = {piece, work, pieces};
        pool->next_.store(0, std::memory_order_relaxed);
        pool->busy_.store(int(pool->workers_.size()), std::memory_order_relaxed);
        {
            std::lock_guard<std::mutex> lock(pool->mutex_);
            pool->generation_.fetch_add(1, std::memory_order_release);
        }
        pool->wake_.notify_all();
        pool->take_pieces(pool->job_);
        for (int spin = 0; spin < SPINS && pool->busy_.load(std::memory_order_acquire); ++spin)
            std::this_thread::yield();
        std::unique_lock<std::mutex> lock(pool->mutex_);
        pool->done_.wait(lock, [pool] { return pool->busy_.load() == 0; });
    }

    void take_pieces(const JOB& job) {
        for (int i; (i = next_.fetch_add(1)) < job.pieces;)
            job.piece(job.work, i);
    }

    // False once the pool stops.
    bool await_run(uint64_t seen) {
        for (int spin = 0; spin < SPINS; ++spin) {
            if (generation_.load(std::memory_order_acquire) != seen) break;
            std::this_thread::yield();
        }
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return generation_.load() != seen; });
        return !stopping_;
    }

    void serve() {
        uint64_t seen = 0;
        while (await_run(seen)) {
            seen = generation_.load(std::memory_order_acquire);
            take_pieces(job_);
            if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                std::lock_guard<std::mutex> lock(mutex_);
                done_.notify_one();
            }
        }
    }

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::atomic<uint64_t> generation_{0};
    bool stopping_ = false;
    JOB job_ = {nullptr, nullptr, 0};
    std::atomic<int> next_{0};
    std::atomic<int> busy_{0};
};
