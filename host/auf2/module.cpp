#include "host/auf2/module.h"

#include <atomic>
#include <exception>
#include <mutex>

#include "host/auf2/func_proc_video.h"
#include "host/auf2/host_versions.h"
#include "threads/worker_pool.h"

namespace varnel::auf2 {

namespace {

HOST_STATE module_host;
// The module's worker threads, shared by every copy and by calls that run at
// once on the host's threads. Lent to the copies at the first call, not while
// the module loads, opened in InitializePlugin and ended in
// UninitializePlugin rather than by a static destructor, which runs under the
// loader's lock where joining a thread hangs.
MODULE_POOL module_pool;
DRAWN_COPIES module_copies;
std::once_flag pool_lent;

// The tokens func_create hands the host, one per instance, never 0: an
// instance attached to nothing costs no memory, and its copies are made by
// their first calls.
std::atomic<int64_t> last_token{0};

}  // namespace

bool func_proc_video(PROC_VIDEO* video) {
    // Read first and once: the host may write the items again for the next call.
    const REDUCE_SETTINGS settings = settings_from_items();
    const HOST_FEATURES host = host_features(&module_host);
    // Nothing may unwind into the host; only bookkeeping memory can throw,
    // before the image is touched.
    try {
        std::call_once(pool_lent, [] { module_copies.executor = module_pool.executor(); });
        return process_video(video, settings, host, &module_copies);
    } catch (const std::exception&) {
        return unfiltered_result(host);
    }
}

void* func_create(int64_t) {
    return reinterpret_cast<void*>(uintptr_t(++last_token));
}

void func_destroy(int64_t, void* userdata) {
    forget_instance(&module_copies, int64_t(reinterpret_cast<uintptr_t>(userdata)));
}

}  // namespace varnel::auf2

using namespace varnel::auf2;

FILTER_PLUGIN_TABLE* GetFilterPluginTable(void) {
    return hand_out_table(&module_host, module_table(), {func_create, func_destroy});
}

uint32_t RequiredVersion(void) {
    return HOST_V2_00;
}

bool InitializePlugin(uint32_t host_version) {
    if (!initialize_host(&module_host, module_table(), host_version)) return false;
    // A host that unloads the module and loads it again finds it as it was,
    // pinned once its pool had started threads, and the pool ended by
    // UninitializePlugin: opening it starts its threads again.
    module_pool.open();
    return true;
}

void UninitializePlugin(void) {
    release_idle_copies(&module_copies);
    module_pool.end();
}
