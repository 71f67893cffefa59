// The module's worker threads as the hosts call the module, loaded with
// dlopen as they load it: ffmpeg calls f0r_init and f0r_deinit once per
// filter instance, the first f0r_deinit while another instance still
// filters, and then unloads the module, which must have no thread of its own
// left by then; melt and GStreamer call f0r_init twice and never f0r_deinit,
// and the process must still end cleanly; MLT unloads the module without
// f0r_deinit, and its workers must not wake into unmapped code.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/busy_cores.h"
#include "tests/support/process_threads.h"

extern "C" {
#include <frei0r.h>
}

namespace {

constexpr unsigned WIDTH = 640, HEIGHT = 360;
constexpr size_t N = size_t(WIDTH) * HEIGHT;
constexpr int FRAMES = 4;
constexpr int THREADS = 4;  // the pool's, the caller's among them

// A frame that changes a little from one to the next, so that the time axis
// holds some of it.
std::vector<uint32_t> frame_of(int k) {
    std::vector<uint32_t> frame(N);
    uint32_t state = 12345u + uint32_t(k);
    for (size_t i = 0; i < N; ++i) {
        state = state * 1664525u + 1013904223u;
        const uint32_t level = uint32_t(i % WIDTH * 255 / WIDTH);
        const uint32_t grain = state >> 29;
        frame[i] = 0xFF000000u | (level + grain) << 16 | (level / 2 + grain) << 8 | (level + grain);
    }
    return frame;
}

// The module's entry points, found as a host finds them.
struct MODULE {
    void* handle = dlopen(VARNEL_FREI0R_MODULE, RTLD_NOW | RTLD_LOCAL);
    template <class F>
    F* entry(const char* name) const {
        return reinterpret_cast<F*>(dlsym(handle, name));
    }
    decltype(&f0r_init) init = entry<decltype(f0r_init)>("f0r_init");
    decltype(&f0r_deinit) deinit = entry<decltype(f0r_deinit)>("f0r_deinit");
    decltype(&f0r_construct) construct = entry<decltype(f0r_construct)>("f0r_construct");
    decltype(&f0r_destruct) destruct = entry<decltype(f0r_destruct)>("f0r_destruct");
    decltype(&f0r_update) update = entry<decltype(f0r_update)>("f0r_update");

    bool loaded() const { return handle && init && deinit && construct && destruct && update; }

    // The frames through one instance, 40 ms apart, the outputs one after another.
    std::vector<uint32_t> filter(f0r_instance_t instance, int frames = FRAMES) const {
        std::vector<uint32_t> out(N * size_t(frames));
        for (int k = 0; k < frames; ++k)
            update(instance, k * 40.0, frame_of(k).data(), out.data() + N * size_t(k));
        return out;
    }
};

// The status a child process that runs `body` ends with, while a thread for
// each core keeps the machine busy: body's result as its exit status, or
// 128 + the signal that ended it. The busy threads start after the fork, so
// that the child inherits no lock one of them held.
template <class BODY>
int in_child_on_a_busy_machine(BODY body) {
    const pid_t child = fork();
    if (child == 0) _exit(body());
    const BUSY_CORES busy;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool still_loaded() {
    void* handle = dlopen(VARNEL_FREI0R_MODULE, RTLD_LAZY | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

class ModuleLifetime : public testing::Test {
  protected:
    void SetUp() override { setenv("VARNEL_THREADS", std::to_string(THREADS).c_str(), 1); }
    void TearDown() override { unsetenv("VARNEL_THREADS"); }
};

TEST_F(ModuleLifetime, FfmpegsCallsLeaveNoThreadBehindAtTheLastDeinit) {
    const int before = process_threads();
    MODULE module;
    ASSERT_TRUE(module.loaded()) << dlerror();

    ASSERT_EQ(module.init(), 1);
    f0r_instance_t first = module.construct(WIDTH, HEIGHT);
    ASSERT_EQ(module.init(), 1);
    f0r_instance_t second = module.construct(WIDTH, HEIGHT);
    ASSERT_TRUE(first && second);
    const std::vector<uint32_t> expected = module.filter(first);
    EXPECT_EQ(process_threads_settled(before + THREADS - 1), before + THREADS - 1);

    // The second instance filters on a thread of the host's while the first
    // is destroyed and its f0r_deinit called.
    std::atomic<bool> deinit_done{false};
    std::vector<uint32_t> during;
    std::thread host_thread([&] {
        while (!deinit_done)
            during = module.filter(second);
        during = module.filter(second);
    });
    module.destruct(first);
    module.deinit();
    deinit_done = true;
    host_thread.join();
    EXPECT_TRUE(during == expected);

    module.destruct(second);
    module.deinit();
    EXPECT_EQ(process_threads_settled(before), before);
    EXPECT_EQ(dlclose(module.handle), 0);
}

// In a child process of its own, which must end with status 0: a host that
// destroys its instances but never calls f0r_deinit leaves the pool, its
// workers still waiting, to the process's end.
TEST_F(ModuleLifetime, MeltsAndGstreamersCallsEndTheProcessCleanly) {
    const pid_t child = fork();
    if (child == 0) {
        MODULE module;
        if (!module.loaded() || module.init() != 1 || module.init() != 1) _exit(2);
        f0r_instance_t instance = module.construct(WIDTH, HEIGHT);
        if (!instance) _exit(3);
        const std::vector<uint32_t> out = module.filter(instance);
        if (process_threads() < THREADS) _exit(4);
        module.destruct(instance);
        const std::vector<uint32_t> last = frame_of(FRAMES - 1);
        std::exit(std::memcmp(out.data() + N * (FRAMES - 1), last.data(), N * 4) == 0 ? 5 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// MLT's way: f0r_init, one instance and its frames, f0r_destruct and
// dlclose, without f0r_deinit. A module that never started a thread goes;
// one whose workers may still be leaving their last job stays loaded, and
// the host goes on running, on a machine whose every core is busy, and then
// loads it again and filters as before.
TEST_F(ModuleLifetime, AnUnloadWithoutDeinitLeavesTheModuleLoadedOnceItHasThreads) {
    const struct {
        const char* threads;
        bool stays;
    } cases[] = {{"1", false}, {"4", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.threads) + " threads");
        setenv("VARNEL_THREADS", c.threads, 1);
        ASSERT_FALSE(still_loaded());
        MODULE module;
        ASSERT_TRUE(module.loaded()) << dlerror();
        ASSERT_EQ(module.init(), 1);
        f0r_instance_t instance = module.construct(WIDTH, HEIGHT);
        ASSERT_TRUE(instance);
        module.filter(instance, 3);
        module.destruct(instance);
        EXPECT_EQ(dlclose(module.handle), 0);
        EXPECT_EQ(still_loaded(), c.stays);
    }
}

TEST_F(ModuleLifetime, ABusyHostOutlivesItsUnloadWithoutDeinitAndLoadsTheModuleAgain) {
    const int status = in_child_on_a_busy_machine([] {
        std::vector<uint32_t> first;
        for (int load = 0; load < 2; ++load) {
            MODULE module;
            if (!module.loaded() || module.init() != 1) return 2;
            f0r_instance_t instance = module.construct(WIDTH, HEIGHT);
            if (!instance) return 3;
            const std::vector<uint32_t> out = module.filter(instance, 3);
            if (load == 1 && out != first) return 4;
            first = out;
            module.destruct(instance);
            dlclose(module.handle);
            // The host's own work goes on, while the workers leave.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            while (std::chrono::steady_clock::now() < until) {
            }
        }
        return 0;
    });
    EXPECT_EQ(status, 0) << (status > 128 ? "ended by signal " + std::to_string(status - 128)
                                          : "exit status " + std::to_string(status));
}

// ffmpeg's last f0r_deinit, and the next filter's f0r_init, while four
// threads of the host's filter instances of their own: every frame comes out
// as it does alone, and the sanitizers see no pool freed under a job.
TEST_F(ModuleLifetime, DeinitAndInitWhileOtherThreadsFilterLoseNoFrame) {
    MODULE module;
    ASSERT_TRUE(module.loaded()) << dlerror();
    ASSERT_EQ(module.init(), 1);
    f0r_instance_t alone = module.construct(WIDTH, HEIGHT);
    const std::vector<uint32_t> expected = module.filter(alone, 2);
    module.destruct(alone);

    std::atomic<bool> stop{false};
    std::atomic<int> faults{0}, rounds{0};
    std::vector<std::thread> hosts;
    for (int t = 0; t < 4; ++t)
        hosts.emplace_back([&] {
            f0r_instance_t instance = module.construct(WIDTH, HEIGHT);
            while (!stop) {
                faults += module.filter(instance, 2) != expected;
                ++rounds;
            }
            module.destruct(instance);
        });
    for (int k = 0; k < 50; ++k) {
        wait_for_more(rounds, 1);
        module.deinit();
        module.init();
    }
    stop = true;
    for (std::thread& host : hosts)
        host.join();
    EXPECT_EQ(faults.load(), 0);
    module.deinit();
    EXPECT_EQ(dlclose(module.handle), 0);
}

}  // namespace
