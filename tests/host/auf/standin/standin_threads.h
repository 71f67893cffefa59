// The host's exec_multi_thread_func as the stand-in offers it: the function
// on as many real threads as set_host_threads() asked for, each told its
// number and their count, returning when all have returned. With 0 threads
// it runs nothing and returns FALSE, as a host that cannot. On Windows the
// threads are made once per count and wait between calls, as a host's do;
// the native build makes them for each call.
#pragma once

#include <cstdint>

#include "standin_records.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <vector>
#else
#include <thread>
#include <vector>
#endif

namespace standin {

#ifdef _WIN32

// Thread 0 is the calling thread, the others wait between calls: first
// polling, since the passes of a frame follow one another within
// microseconds and Wine's events take longer than that, then asleep on an
// event of their own.
class HOST_THREADS {
  public:
    ~HOST_THREADS() { stop(); }

    void start(int count) {
        stop();
        count_ = count;
        for (int id = 1; id < count; ++id) {
            WORKER* w = new WORKER{this, id,          CreateEventA(nullptr, FALSE, FALSE, nullptr),
                                   0,    generation_, nullptr};
            w->thread = CreateThread(nullptr, 0, serve, w, 0, nullptr);
            workers_.push_back(w);
        }
    }

    int count() const { return count_; }

    void run(MULTI_THREAD_FUNC func, void* param1, void* param2) {
        job_ = {func, param1, param2};
        running_ = count_ - 1;
        InterlockedIncrement(&generation_);
        for (WORKER* w : workers_)
            if (InterlockedCompareExchange(&w->asleep, 0, 1) == 1) SetEvent(w->wake);
        func(0, count_, param1, param2);
        while (running_ != 0)
            YieldProcessor();
    }

  private:
    struct WORKER {
        HOST_THREADS* threads;
        int id;
        HANDLE wake;
        volatile LONG asleep;
        LONG first_seen;  // the generation before the thread's first run
        HANDLE thread;
    };
    struct JOB {
        MULTI_THREAD_FUNC func;
        void* param1;
        void* param2;
    };
    static constexpr int SPINS = 200000;

    // Waits for the generation after `seen`; false once the threads stop.
    bool await_run(WORKER* w, LONG seen) {
        for (int spin = 0; spin < SPINS && generation_ == seen; ++spin)
            YieldProcessor();
        while (generation_ == seen) {
            InterlockedExchange(&w->asleep, 1);
            if (generation_ == seen) WaitForSingleObject(w->wake, INFINITE);
            InterlockedExchange(&w->asleep, 0);
        }
        return !stopping_;
    }

    static DWORD WINAPI serve(void* worker) {
        auto* w = static_cast<WORKER*>(worker);
        HOST_THREADS* self = w->threads;
        LONG seen = w->first_seen;
        while (self->await_run(w, seen)) {
            seen = self->generation_;
            self->job_.func(w->id, self->count_, self->job_.param1, self->job_.param2);
            InterlockedDecrement(&self->running_);
        }
        return 0;
    }

    void stop() {
        stopping_ = true;
        InterlockedIncrement(&generation_);
        for (WORKER* w : workers_) {
            SetEvent(w->wake);
            WaitForSingleObject(w->thread, INFINITE);
            CloseHandle(w->thread);
            CloseHandle(w->wake);
            delete w;
        }
        workers_.clear();
        stopping_ = false;
        count_ = 0;
    }

    std::vector<WORKER*> workers_;
    int count_ = 0;
    JOB job_ = {};
    volatile LONG generation_ = 0, running_ = 0;
    volatile bool stopping_ = false;
};

#else

class HOST_THREADS {
  public:
    void start(int count) { count_ = count; }
    int count() const { return count_; }

    void run(MULTI_THREAD_FUNC func, void* param1, void* param2) {
        std::vector<std::thread> threads;
        for (int id = 0; id < count_; ++id)
            threads.emplace_back(func, id, count_, param1, param2);
        for (std::thread& t : threads)
            t.join();
    }

  private:
    int count_ = 0;
};

#endif

inline HOST_THREADS host_threads;
inline int multi_thread_calls = 0;  // exec_multi_thread_func calls since the last reset

inline void set_host_threads(int count) {
    host_threads.start(count);
}

inline BOOL exec_multi_thread_func(MULTI_THREAD_FUNC func, void* param1, void* param2) {
    ++multi_thread_calls;
    if (host_threads.count() == 0) return 0;
    host_threads.run(func, param1, param2);
    return 1;
}

}  // namespace standin
