#include "threads/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>

namespace varnel {

// One run in progress, on its caller's stack. Its pieces are dealt out in
// shares, one for each thread, each a run of neighbouring pieces that its
// thread takes first: the passes of a frame then find their band's pixels in
// the cache of the thread that had them last. A thread whose share is done
// takes from the others'. Pieces are claimed under the pool's lock, and a
// job leaves the list when its last piece is claimed, so no worker touches it
// once its caller has seen every piece done.
struct WORKER_POOL::JOB {
    void (*piece)(void* work, int index);
    void* work;
    int pieces;
    int shares;
    int unclaimed;
    int next[MAX_BANDS];          // share s's next piece, up to the next share's first
    std::atomic<int> unfinished;  // changed under the lock, watched without it
    JOB* later;

    int share_end(int share) const { return int(int64_t(pieces) * (share + 1) / shares); }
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

bool WORKER_POOL::claim(JOB* only, int participant, JOB** job, int* index) {
    JOB* found = only ? only : jobs_;
    if (!found || found->unclaimed == 0) return false;
    *job = found;
    for (int s = participant % found->shares;; s = (s + 1) % found->shares) {
        if (found->next[s] == found->share_end(s)) continue;
        *index = found->next[s]++;
        break;
    }
    if (--found->unclaimed == 0) {
        JOB** link = &jobs_;
        while (*link != found)
            link = &(*link)->later;
        *link = found->later;
    }
    return true;
}

void WORKER_POOL::finish(JOB* job) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (job->unfinished.fetch_sub(1, std::memory_order_acq_rel) == 1) done_.notify_all();
}

void WORKER_POOL::run(void* user, int pieces, void (*piece)(void* work, int index), void* work) {
    auto* pool = static_cast<WORKER_POOL*>(user);
    if (pool->workers_.empty() || pieces <= 1) {
        for (int i = 0; i < pieces; ++i)
            piece(work, i);
        return;
    }
    JOB job;
    job.piece = piece;
    job.work = work;
    job.pieces = job.unclaimed = pieces;
    job.shares = std::min({pool->threads(), pieces, MAX_BANDS});
    for (int s = 0; s < job.shares; ++s)
        job.next[s] = s == 0 ? 0 : job.share_end(s - 1);
    job.unfinished.store(pieces, std::memory_order_relaxed);
    job.later = nullptr;
    std::unique_lock<std::mutex> lock(pool->mutex_);
    JOB** tail = &pool->jobs_;
    while (*tail)
        tail = &(*tail)->later;
    *tail = &job;
    pool->posted_.fetch_add(1, std::memory_order_release);
    lock.unlock();
    pool->wake_.notify_all();
    // The caller works its own run's pieces only, so that it returns as soon
    // as they are done.
    for (;;) {
        lock.lock();
        JOB* mine;
        int index;
        if (!pool->claim(&job, 0, &mine, &index)) break;
        lock.unlock();
        piece(work, index);
        pool->finish(&job);
    }
    lock.unlock();
    const auto all_done = [&] { return job.unfinished.load(std::memory_order_acquire) == 0; };
    if (watch_for(all_done)) return;
    lock.lock();
    pool->done_.wait(lock, all_done);
}

void WORKER_POOL::serve(int participant) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        const uint64_t seen = posted_.load(std::memory_order_acquire);
        if (!jobs_ && !stopping_) {
            lock.unlock();
            watch_for([&] { return posted_.load(std::memory_order_acquire) != seen; });
            lock.lock();
        }
        wake_.wait(lock, [this] { return stopping_ || jobs_; });
        if (stopping_) return;
        JOB* job;
        int index;
        while (claim(nullptr, participant, &job, &index)) {
            lock.unlock();
            job->piece(job->work, index);
            finish(job);
            lock.lock();
        }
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
}

void MODULE_POOL::close() {
    WORKER_POOL* ended = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (users_ > 0 && --users_ == 0) std::swap(ended, pool_);
    }
    delete ended;
}

void MODULE_POOL::end() {
    WORKER_POOL* ended = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        users_ = 0;
        std::swap(ended, pool_);
    }
    delete ended;
}

WORKER_POOL* MODULE_POOL::pool() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Nothing may unwind into the host: without threads, the caller's alone.
    if (!pool_) try {
            pool_ = new WORKER_POOL(threads_);
        } catch (const std::exception&) {
        }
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
    return {run, this};
}

void MODULE_POOL::run(void* user, int pieces, void (*piece)(void* work, int index), void* work) {
    if (WORKER_POOL* pool = static_cast<MODULE_POOL*>(user)->pool())
        return WORKER_POOL::run(pool, pieces, piece, work);
    for (int i = 0; i < pieces; ++i)
        piece(work, i);
}

}  // namespace varnel
