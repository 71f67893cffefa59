// A fresh instance's first 3840x2160 frame against its steady ones: the
// core's context on a pool of the benchmark's own, and the frei0r module
// through its f0r_ calls on the module's pool. A first frame grows the
// context's tables and history and touches every page of them, and of the
// instance's own frame buffers, for the first time; a steady frame finds them
// in place.
//
// Each instance lives in a process of its own, forked once the frames are
// made, as a host's first instance does (ffmpeg's, or varnel's session): no
// memory an earlier instance gave back is there to be had again. It filters
// a first frame and STEADY_FRAMES more with the time axis on, and its ratio is
// the first frame's time over the median of the steady ones'. The median and
// the worst ratio over the instances are printed, the times beside them, and
// the huge pages the process held after the first frame. The pools start
// before the timed instance is made: the core's of the benchmark's own, the
// frei0r module's with a small instance's frame, as in a host that has one.
//
// The thread count is VARNEL_THREADS (1 when unset), which the module's pool
// takes: make bench runs this on 1 and on 8 threads.
//
//   varnel_first_frame [INSTANCES]   (5 when not given)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_cases.h"
#include "reduce/reduce.h"
#include "threads/worker_pool.h"

extern "C" {
#include <frei0r.h>
}

namespace {

using namespace varnel;

constexpr int WIDTH = 3840, HEIGHT = 2160;
constexpr int32_t PIXELS = WIDTH * HEIGHT;
constexpr int STEADY_FRAMES = 5;

double milliseconds_of(const std::function<void()>& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The kilobytes of anonymous memory in huge pages the process holds.
double held_huge_page_kib() {
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string field;
    double kib = 0;
    while (rollup >> field) {
        if (field == "AnonHugePages:") {
            rollup >> kib;
            return kib;
        }
    }
    return -1;
}

std::string huge_page_setting() {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    return std::getline(setting, line) ? line : "not offered";
}

// One instance's frames: the first's time and the steady ones' median, and
// the huge pages the process held just after the first.
struct INSTANCE_TIMES {
    double first_ms;
    double steady_ms;
    double huge_page_kib;
};

// What a front end does with one fresh instance in its own process: make it,
// put frame k's input in place (not timed), filter frame k, release it.
struct FRONT_END {
    const char* name;
    std::function<void()> make;
    std::function<void(int32_t k)> load;
    std::function<void(int32_t k)> filter;
    std::function<void()> release;
};

INSTANCE_TIMES time_instance(const FRONT_END& front_end) {
    front_end.make();
    front_end.load(0);
    const double first = milliseconds_of([&] { front_end.filter(0); });
    const double huge_pages = held_huge_page_kib();
    std::vector<double> steady;
    for (int32_t k = 1; k <= STEADY_FRAMES; ++k) {
        front_end.load(k);
        steady.push_back(milliseconds_of([&] { front_end.filter(k); }));
    }
    front_end.release();
    return {first, median(steady), huge_pages};
}

// time_instance() in a child process, its times handed back through a pipe;
// false when the child failed.
bool time_in_child(const FRONT_END& front_end, INSTANCE_TIMES* times) {
    int ends[2];
    if (pipe(ends) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const INSTANCE_TIMES t = time_instance(front_end);
        const bool written = write(ends[1], &t, sizeof t) == ssize_t(sizeof t);
        _exit(written ? 0 : 1);
    }
    close(ends[1]);
    const bool read_all =
        child > 0 && read(ends[0], times, sizeof *times) == ssize_t(sizeof *times);
    close(ends[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    return read_all && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void report(const FRONT_END& front_end, int threads, int instances) {
    std::vector<double> ratios, firsts, steadies, huge_pages;
    for (int i = 0; i < instances; ++i) {
        INSTANCE_TIMES t;
        if (!time_in_child(front_end, &t)) {
            std::fprintf(stderr, "%s: an instance's process failed\n", front_end.name);
            return;
        }
        ratios.push_back(t.first_ms / t.steady_ms);
        firsts.push_back(t.first_ms);
        steadies.push_back(t.steady_ms);
        huge_pages.push_back(t.huge_page_kib);
    }
    const double worst = *std::max_element(ratios.begin(), ratios.end());
    std::printf(
        "%s, %d thread%s, %dx%d, %d fresh instances: first frame / steady frame median %.2fx, "
        "worst %.2fx (first frame median %.2f ms, worst %.2f ms; steady frame median %.2f ms; "
        "huge pages held after the first frame, median %.0f MiB)\n",
        front_end.name, threads, threads == 1 ? "" : "s", WIDTH, HEIGHT, instances, median(ratios),
        worst, median(firsts), *std::max_element(firsts.begin(), firsts.end()), median(steadies),
        median(huge_pages) / 1024);
    std::printf("figure|first frame|%s|%d|%.3f|%.3f\n", front_end.name, threads, median(ratios),
                worst);
}

}  // namespace

int main(int argc, char** argv) {
    const int instances = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const char* setting = std::getenv("VARNEL_THREADS");
    const int threads = setting ? std::max(1, std::atoi(setting)) : 1;
    std::printf("transparent huge pages: %s\n", huge_page_setting().c_str());
    std::fflush(stdout);  // before the children, which would print it again

    const std::vector<PIXEL_YC> frames[2] = {bench::realistic_frame(WIDTH, HEIGHT, 1),
                                             bench::realistic_frame(WIDTH, HEIGHT, 2)};
    const std::vector<PIXEL_RGBA> rgba[2] = {bench::rgba_frame(frames[0]),
                                             bench::rgba_frame(frames[1])};
    const REDUCE_SETTINGS settings = bench::REALISTIC_SETTINGS;

    // The host's buffers, written whole by each load before the timing, so
    // that no page of them is first touched in a timed call.
    std::vector<PIXEL_YC> work(frames[0].size());
    std::vector<PIXEL_RGBA> in(rgba[0].size()), out(rgba[0].size());

    std::unique_ptr<WORKER_POOL> pool;
    std::unique_ptr<REDUCE_CONTEXT_OWNER> context;
    const FRONT_END core = {
        "the core's context",
        [&] {
            if (threads > 1) pool = std::make_unique<WORKER_POOL>(threads);
            context = std::make_unique<REDUCE_CONTEXT_OWNER>();
            if (pool) set_reduce_executor(context->get(), pool->executor());
        },
        [&](int32_t k) { work = frames[k % 2]; },
        [&](int32_t k) {
            if (!reduce_frame(context->get(), work.data(), nullptr, PIXELS, settings, k, nullptr))
                std::fprintf(stderr, "the core's frame failed\n");
        },
        [&] {
            context.reset();
            pool.reset();
        }};
    report(core, threads, instances);

    // A small instance, kept while the timed one lives so that none of its
    // memory is had again, starts the module's pool with its first frame.
    constexpr unsigned SMALL_SIDE = 256;
    std::vector<uint32_t> small_in(SMALL_SIDE * SMALL_SIDE), small_out(small_in.size());
    f0r_instance_t small = nullptr, instance = nullptr;
    const FRONT_END frei0r = {"the frei0r module's instance",
                              [&] {
                                  f0r_init();
                                  small = f0r_construct(SMALL_SIDE, SMALL_SIDE);
                                  f0r_update(small, 0, small_in.data(), small_out.data());
                                  instance = f0r_construct(WIDTH, HEIGHT);
                              },
                              [&](int32_t k) {
                                  in = rgba[k % 2];
                                  std::fill(out.begin(), out.end(), PIXEL_RGBA{});
                              },
                              [&](int32_t k) {
                                  f0r_update(instance, double(k) * 40,
                                             reinterpret_cast<const uint32_t*>(in.data()),
                                             reinterpret_cast<uint32_t*>(out.data()));
                              },
                              [&] {
                                  f0r_destruct(instance);
                                  f0r_destruct(small);
                                  f0r_deinit();
                              }};
    report(frei0r, threads, instances);
    return 0;
}
