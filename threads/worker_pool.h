// Worker threads that do the core's jobs for a module or a program: one pool
// shared by every caller, which may post jobs at once from threads of their
// own (a host filtering several frames at once on its threads), each caller
// working its own job's pieces beside the pool's workers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "reduce/reduce.h"

namespace varnel {

class WORKER_POOL {
  public:
    // `threads` in all, one caller's included: threads - 1 workers.
    explicit WORKER_POOL(int threads);
    // Joins the workers; no job may be in progress.
    ~WORKER_POOL();
    WORKER_POOL(const WORKER_POOL&) = delete;
    WORKER_POOL& operator=(const WORKER_POOL&) = delete;

    REDUCE_EXECUTOR executor() { return {run_job, this}; }
    int threads() const { return int(workers_.size()) + 1; }

  private:
    friend class MODULE_POOL;
    struct JOB;
    static void run_job(void* user, int pieces, void (*piece)(void* work, int index), void* work);
    // Participant 0 is a job's caller, t the pool's worker t.
    void serve(int participant);
    void stop();
    // Takes the job out of the list of jobs with pieces to take, if it is
    // there. Under the lock.
    void unlink(JOB* job);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::atomic<uint64_t> posted_{0};  // jobs posted, and the stop
    JOB* jobs_ = nullptr;              // the jobs that may have pieces left, oldest first
    bool stopping_ = false;
};

// The threads a module uses: the machine's cores, or `setting` (the
// environment's VARNEL_THREADS) when it is a whole number from 1 to
// MAX_THREADS; 1 is no pool at all.
constexpr int MAX_THREADS = 256;
int thread_count(const char* setting, unsigned cores);

// A module's one pool, counted by the host's calls that open and close the
// module: made by the first job that needs it, and ended when the last user
// closes or when the host unloads the module. Jobs in progress at the end go
// on on it, and the last of them to leave frees it; a job that starts after
// the end works on its caller's thread alone, until the next open() starts
// the pool again.
//
// Hosts unload a module without closing it first (MLT never calls
// f0r_deinit before its dlclose, and a successor host may FreeLibrary
// without UninitializePlugin), while workers still wait inside the module's
// code: so the first pool to start threads keeps the module loaded until the
// process ends. It has no destructor of its own, since a static destructor
// may run under the loader's lock, where joining a thread hangs; a pool
// still open when the process ends is left to it.
class MODULE_POOL {
  public:
    void open();
    void close();
    // Ends the pool whatever the count, as the module is unloaded.
    void end();
    // Does jobs on the pool, made on first use with thread_count() threads;
    // run_job is null when that is 1.
    REDUCE_EXECUTOR executor();

  private:
    static void run_job(void* user, int pieces, void (*piece)(void* work, int index), void* work);
    // Under the lock: the pool to run on, made if need be, counted as in
    // use; null while the pool is ended or when no thread could start.
    WORKER_POOL* enter();
    // Under the lock: the pool to free once the end has come and no job is
    // inside it, taken out of the module's hands.
    WORKER_POOL* release_if_ended();

    std::mutex mutex_;
    int users_ = 0;
    int threads_ = 0;  // 0 until first asked
    int jobs_ = 0;     // jobs inside pool_
    bool ended_ = false;
    WORKER_POOL* pool_ = nullptr;
};

}  // namespace varnel
