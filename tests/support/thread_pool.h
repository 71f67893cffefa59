// Threads of a test's or a benchmark's own that run the core's pieces: each
// run's pieces are taken in turn from a shared counter by the pool's threads
// and the caller, in whatever order they come, until none is left.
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
        }
        wake_.notify_all();
        for (std::thread& t : workers_)
            t.join();
    }

    THREAD_POOL(const THREAD_POOL&) = delete;
    THREAD_POOL& operator=(const THREAD_POOL&) = delete;

    varnel::REDUCE_EXECUTOR executor() { return {run, this}; }

  private:
    static void run(void* user, int pieces, void (*piece)(void* work, int index), void* work) {
        auto* pool = static_cast<THREAD_POOL*>(user);
        {
            std::lock_guard<std::mutex> lock(pool->mutex_);
            pool->job_ = {piece, work, pieces};
            pool->next_ = 0;
            pool->busy_ = int(pool->workers_.size());
            ++pool->generation_;
        }
        pool->wake_.notify_all();
        pool->take_pieces(pool->job_);
        std::unique_lock<std::mutex> lock(pool->mutex_);
        pool->done_.wait(lock, [pool] { return pool->busy_ == 0; });
    }

    struct JOB {
        void (*piece)(void* work, int index);
        void* work;
        int pieces;
    };

    void take_pieces(const JOB& job) {
        for (int i; (i = next_.fetch_add(1)) < job.pieces;)
            job.piece(job.work, i);
    }

    void serve() {
        uint64_t seen = 0;
        for (;;) {
            JOB job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
                if (stopping_) return;
                seen = generation_;
                job = job_;
            }
            take_pieces(job);
            std::lock_guard<std::mutex> lock(mutex_);
            if (--busy_ == 0) done_.notify_one();
        }
    }

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    uint64_t generation_ = 0;
    bool stopping_ = false;
    JOB job_ = {nullptr, nullptr, 0};
    std::atomic<int> next_{0};
    int busy_ = 0;
};
