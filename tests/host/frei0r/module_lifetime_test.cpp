// The module's worker threads as the hosts call the module, loaded with
// dlopen as they load it: ffmpeg calls f0r_init and f0r_deinit once per
// filter instance, the first f0r_deinit while another instance still
// filters, and then unloads the module, which must have no thread of its own
// left by then; melt and GStreamer call f0r_init twice and never f0r_deinit,
// and the process must still end cleanly.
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

}  // namespace
