#include "threads/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>

#ifdef _WIN32
#ifndef NOMINMAX  // the C++ library may have asked already
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace varnel {

// One job in progress, on its caller's stack. Its pieces are dealt out in
// shares, one for each thread, each of neighbouring pieces, which its thread
// takes first: the passes of a frame then find their band's pixels in
// the cache of the thread that had them last. A thread whose share is done
// takes from the others'. Pieces are claimed without the lock; a worker
// enters and leaves a job under it, and a caller returns only once every
// piece is done and no worker is inside, its job long out of the list.
struct WORKER_POOL::JOB {
    void (*piece)(void* work, int index);
    void* work;
    int pieces;
    int shares;
    std::atomic<int> next[MAX_BANDS];  // share s's next piece, past its end once taken
    std::atomic<int> unfinished;
    std::atomic<int> visitors;  // workers inside, changed under the lock
    JOB* later;

    int share_end(int share) const { return int(int64_t(pieces) * (share + 1) / shares); }

    // A piece not yet taken, from the participant's share first; -1 when none is left.
    int claim(int participant) {
        for (int k = 0; k < shares; ++k) {
            const int share = (participant + k) % shares;
            const int end = share_end(share);
            if (next[share].load(std::memory_order_relaxed) >= end) continue;
            const int index = next[share].fetch_add(1, std::memory_order_relaxed);
            if (index < end) return index;
        }
        return -1;
    }

    void work_through(int participant) {
        for (int index; (index = claim(participant)) >= 0;) {
            piece(work, index);
            unfinished.fetch_sub(1, std::memory_order_acq_rel);
        }
    }

    bool done() const {
        return unfinished.load(std::memory_order_acquire) == 0 &&
               visitors.load(std::memory_order_acquire) == 0;
    }
};

namespace {

// How long a thread with nothing to do watches for more before it sleeps: a
// frame's passes follow one another within a fraction of a millisecond, and
// a sleeping thread can take as long again to wake, most on virtual machines.
constexpr auto WATCH = std::chrono::microseconds(200);

// True once `done` is, or false when the watch ran out first.
template <class DONE>
bool watch_for(DONE done) {
    const auto until = std::chrono::steady_clock::now() + WATCH;
    do {
        for (int i = 0; i < 64; ++i) {
            if (done()) return true;
            std::this_thread::yield();
        }
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

// Keeps the module that holds this code loaded until the process ends, so
// that no worker wakes into unmapped code after the host unloads it. In a
// program it pins the program, which changes nothing.
void keep_module_loaded() {
#ifdef _WIN32
    HMODULE module;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCWSTR>(&keep_module_loaded), &module);
#else
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&keep_module_loaded), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

}  // namespace

WORKER_POOL::WORKER_POOL(int threads) {
    try {
        for (int t = 1; t < threads; ++t)
            workers_.emplace_back([this, t] { serve(t); });
    } catch (...) {
        stop();
        throw;
    }
}

WORKER_POOL::~WORKER_POOL() {
    stop();
}

void WORKER_POOL::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        posted_.fetch_add(1, std::memory_order_release);
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void WORKER_POOL::unlink(JOB* job) {
    for (JOB** link = &jobs_; *link; link = &(*link)->later) {
        if (*link != job) continue;
        *link = job->later;
        return;
    }
}

void WORKER_POOL::run_job(void* user, int pieces, void (*piece)(void* work, int index),
                          void* work) {
    auto* pool = static_cast<WORKER_POOL*>(user);
    if (pool->workers_.empty() || pieces <= 1) {
        for (int i = 0; i < pieces; ++i)
            piece(work, i);
        return;
    }
    JOB job;
    job.piece = piece;
    job.work = work;
    job.pieces = pieces;
    job.shares = std::min({pool->threads(), pieces, MAX_BANDS});
    for (int s = 0; s < job.shares; ++s)
        job.next[s].store(s == 0 ? 0 : job.share_end(s - 1), std::memory_order_relaxed);
    job.unfinished.store(pieces, std::memory_order_relaxed);
    job.visitors.store(0, std::memory_order_relaxed);
    job.later = nullptr;
    std::unique_lock<std::mutex> lock(pool->mutex_);
    JOB** tail = &pool->jobs_;
    while (*tail)
        tail = &(*tail)->later;
    *tail = &job;
    pool->posted_.fetch_add(1, std::memory_order_release);
    lock.unlock();
    pool->wake_.notify_all();
    // The caller works its own job's pieces only, so that it returns as soon
    // as they are done.
    job.work_through(0);
    lock.lock();
    pool->unlink(&job);
    lock.unlock();
    if (watch_for([&] { return job.done(); })) return;
    lock.lock();
    pool->done_.wait(lock, [&] { return job.done(); });
}

void WORKER_POOL::serve(int participant) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (stopping_) return;
        if (!jobs_) {
            const uint64_t seen = posted_.load(std::memory_order_acquire);
            lock.unlock();
            watch_for([&] { return posted_.load(std::memory_order_acquire) != seen; });
            lock.lock();
            wake_.wait(lock, [this] { return stopping_ || jobs_; });
            continue;
        }
        JOB* job = jobs_;
        job->visitors.fetch_add(1, std::memory_order_relaxed);
        lock.unlock();
        job->work_through(participant);
        lock.lock();
        // Every piece is taken: nobody need enter it again.
        unlink(job);
        if (job->visitors.fetch_sub(1, std::memory_order_acq_rel) == 1) done_.notify_all();
    }
}

int thread_count(const char* setting, unsigned cores) {
    if (setting && *setting) {
        char* end;
        const long threads = std::strtol(setting, &end, 10);
        if (*end == '\0' && threads >= 1 && threads <= MAX_THREADS) return int(threads);
    }
    return int(std::clamp<unsigned>(cores, 1, MAX_THREADS));
}

void MODULE_POOL::open() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++users_;
    ended_ = false;
}

void MODULE_POOL::close() {
    WORKER_POOL* ended = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (users_ > 0 && --users_ == 0) {
            ended_ = true;
            ended = release_if_ended();
        }
    }
    delete ended;
}

void MODULE_POOL::end() {
    WORKER_POOL* ended = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        users_ = 0;
        ended_ = true;
        ended = release_if_ended();
    }
    delete ended;
}

WORKER_POOL* MODULE_POOL::release_if_ended() {
    WORKER_POOL* ended = nullptr;
    if (ended_ && jobs_ == 0) std::swap(ended, pool_);
    return ended;
}

WORKER_POOL* MODULE_POOL::enter() {
    if (ended_) return nullptr;
    // Nothing may unwind into the host: without threads, the caller's alone.
    if (!pool_) try {
            pool_ = new WORKER_POOL(threads_);
            keep_module_loaded();
        } catch (const std::exception&) {
            return nullptr;
        }
    ++jobs_;
    return pool_;
}

REDUCE_EXECUTOR MODULE_POOL::executor() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (threads_ == 0)
            threads_ =
                thread_count(std::getenv("VARNEL_THREADS"), std::thread::hardware_concurrency());
        if (threads_ == 1) return {nullptr, nullptr};
    }
    return {run_job, this};
}

void MODULE_POOL::run_job(void* user, int pieces, void (*piece)(void* work, int index),
                          void* work) {
    auto* module = static_cast<MODULE_POOL*>(user);
    // A job of one piece needs no pool, nor threads started for it.
    WORKER_POOL* pool = nullptr;
    if (pieces > 1) {
        std::lock_guard<std::mutex> lock(module->mutex_);
        pool = module->enter();
    }
    if (!pool) {
        for (int i = 0; i < pieces; ++i)
            piece(work, i);
        return;
    }
    WORKER_POOL::run_job(pool, pieces, piece, work);
    WORKER_POOL* ended;
    {
        std::lock_guard<std::mutex> lock(module->mutex_);
        --module->jobs_;
        ended = module->release_if_ended();
    }
    delete ended;
}

}  // namespace varnel
