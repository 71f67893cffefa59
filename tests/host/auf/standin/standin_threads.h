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

class HOST_THREADS {
  public:
    ~HOST_THREADS() { stop(); }

    void start(int count) {
        stop();
        done_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        for (int id = 0; id < count; ++id) {
            go_.push_back(CreateEventA(nullptr, FALSE, FALSE, nullptr));
            threads_.push_back(CreateThread(nullptr, 0, serve, this, 0, nullptr));
        }
    }

    int count() const { return int(threads_.size()); }

    void run(MULTI_THREAD_FUNC func, void* param1, void* param2) {
        job_ = {func, param1, param2};
        running_ = count();
        for (HANDLE go : go_)
            SetEvent(go);
        WaitForSingleObject(done_, INFINITE);
    }

  private:
    struct JOB {
        MULTI_THREAD_FUNC func;
        void* param1;
        void* param2;
    };

    // Each thread learns its number once, from the order the threads start in.
    static DWORD WINAPI serve(void* self_pointer) {
        auto* self = static_cast<HOST_THREADS*>(self_pointer);
        const int id = int(InterlockedIncrement(&self->started_) - 1);
        for (;;) {
            WaitForSingleObject(self->go_[size_t(id)], INFINITE);
            if (self->stopping_) return 0;
            self->job_.func(id, self->count(), self->job_.param1, self->job_.param2);
            if (InterlockedDecrement(&self->running_) == 0) SetEvent(self->done_);
        }
    }

    void stop() {
        stopping_ = true;
        for (HANDLE go : go_)
            SetEvent(go);
        for (HANDLE thread : threads_) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
        for (HANDLE go : go_)
            CloseHandle(go);
        if (done_) CloseHandle(done_);
        threads_.clear();
        go_.clear();
        done_ = nullptr;
        started_ = 0;
        stopping_ = false;
    }

    std::vector<HANDLE> threads_, go_;
    HANDLE done_ = nullptr;
    JOB job_ = {};
    volatile LONG running_ = 0, started_ = 0;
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
