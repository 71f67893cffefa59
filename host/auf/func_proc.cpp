#include "host/auf/func_proc.h"

#include <cstdint>

namespace varnel::auf {

namespace {

// The module's one filter instance: its history lives as long as the module,
// and the host never runs two processing calls at once.
REDUCE_CONTEXT module_context = make_reduce_context();

// The core's pieces on the host's threads. The host tells how many threads it
// runs only inside the callback, so thread t takes the t-th of thread_num
// shares of neighbouring pieces: a frame's passes then find their band's pixels
// in the cache of the thread that had them in the pass before. Inside the
// callback nothing may allocate, touch thread-local storage or initialise a
// static (MinGW builds each on Win32 calls): the pieces only read and write
// memory the context already has, and their flags lie on the calling
// thread's stack.
struct HOST_JOB {
    void (*piece)(void* work, int index);
    void* work;
    int pieces;
    bool done[MAX_BANDS];
};

void run_share(int thread_id, int thread_num, void* param1, void*) {
    HOST_JOB& job = *static_cast<HOST_JOB*>(param1);
    if (thread_id < 0 || thread_id >= thread_num) return;
    const int end = int(int64_t(job.pieces) * (thread_id + 1) / thread_num);
    for (int i = int(int64_t(job.pieces) * thread_id / thread_num); i < end; ++i) {
        job.piece(job.work, i);
        job.done[i] = true;
    }
}

void run_on_host_threads(void* user, int pieces, void (*piece)(void* work, int index), void* work) {
    const EXFUNC* exfunc = static_cast<const EXFUNC*>(user);
    HOST_JOB job = {piece, work, pieces, {}};
    if (exfunc->exec_multi_thread_func) exfunc->exec_multi_thread_func(run_share, &job, nullptr);
    // What the host did not run, all of it when it could not, runs here.
    for (int i = 0; i < pieces; ++i)
        if (!job.done[i]) piece(work, i);
}

}  // namespace

REDUCE_SETTINGS settings_from_host(const int* track, const int* check) {
    return {track[0], track[1], track[2], track[3], check[0] != 0};
}

BOOL process_frame(FILTER* fp, FILTER_PROC_INFO* fpip, REDUCE_CONTEXT* context) {
    const REDUCE_SETTINGS settings = settings_from_host(fp->track, fp->check);
    // Asked once on every call, before anything can end it.
    const int frame = fp->exfunc->get_frame(fpip->editp);
    if (fpip->max_w <= 0 || fpip->max_h <= 0) return 1;
    const int64_t n = int64_t(fpip->max_w) * fpip->max_h;
    if (n > INT32_MAX || uint64_t(n) > SIZE_MAX / sizeof(PIXEL_YC)) return 0;
    if (!fpip->ycp_edit) return 0;
    set_reduce_executor(context, {run_on_host_threads, fp->exfunc});
    return reduce_frame(context, fpip->ycp_edit, nullptr, int32_t(n), settings, frame, nullptr) ? 1
                                                                                                : 0;
}

BOOL func_proc(FILTER* fp, FILTER_PROC_INFO* fpip) {
    return process_frame(fp, fpip, &module_context);
}

void release_module_context() {
    release_reduce_context(&module_context);
}

}  // namespace varnel::auf
