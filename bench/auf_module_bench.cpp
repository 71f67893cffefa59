// The shipped 32-bit module, tarvix.auf, timed as its host runs it: loaded
// with LoadLibrary, its registration table read through GetFilterTable and
// func_proc called with the host's records, declared here on the host's side
// as the host stand-in of the tests declares them, on 1, 2, 4 and 8 of the
// host's threads, which the stand-in's exec_multi_thread_func runs; beside it
// the plain remapping pass split over the same threads.
//
//   auf_module_bench MODULE [THREADS...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_cases.h"
#include "bench/module_bench.h"
#include "tests/host/auf/standin/standin_module.h"
#include "tests/host/auf/standin/standin_threads.h"

namespace {

// The host hands the module its own pixel record, laid out as the core's.
static_assert(sizeof(standin::PIXEL_YC) == sizeof(varnel::PIXEL_YC));

int frame_told;  // what get_frame answers during a call

int get_frame(void*) {
    return frame_told;
}

// The filter has no business with any other service but the host's threads.
int unexpected_service(void) {
    std::fprintf(stderr, "the module called a host service other than get_frame\n");
    std::exit(1);
}

class AUF_DRIVER : public bench::MODULE_DRIVER {
  public:
    explicit AUF_DRIVER(const standin::FILTER_DLL& table) : record_(table) {
        for (standin::SERVICE& s : exfunc_.before_get_frame)
            s = unexpected_service;
        for (standin::SERVICE& s : exfunc_.before_threads)
            s = unexpected_service;
        for (standin::SERVICE& s : exfunc_.after_threads)
            s = unexpected_service;
        exfunc_.get_frame = get_frame;
        exfunc_.exec_multi_thread_func = standin::exec_multi_thread_func;
        record_.track = track_;
        record_.check = check_;
        record_.exfunc = &exfunc_;
    }

    bool filter(varnel::PIXEL_YC* pixels, int width, int height, const varnel::REDUCE_SETTINGS& s,
                int frame) override {
        // The tracks in the order the module registers them: y, cb, cr, ratio.
        const int track[] = {s.threshold_y, s.threshold_cb, s.threshold_cr, s.ratio};
        std::memcpy(track_, track, sizeof track_);
        check_[0] = s.time_axis;
        temp_.resize(size_t(width) * size_t(height));
        standin::FILTER_PROC_INFO fpi;
        std::memset(&fpi, 0, sizeof fpi);
        fpi.ycp_edit = reinterpret_cast<standin::PIXEL_YC*>(pixels);
        fpi.ycp_temp = temp_.data();
        fpi.w = fpi.max_w = fpi.org_w = width;
        fpi.h = fpi.max_h = fpi.org_h = height;
        fpi.frame = frame;
        fpi.frame_n = frame + 1;
        fpi.editp = this;
        fpi.yc_size = sizeof(standin::PIXEL_YC);
        fpi.line_size = width * int(sizeof(standin::PIXEL_YC));
        frame_told = frame;
        return record_.func_proc(&record_, &fpi) != 0;
    }

  private:
    standin::FILTER record_;  // the host's live copy of the table
    int track_[4];
    int check_[1];
    standin::EXFUNC exfunc_;
    std::vector<standin::PIXEL_YC> temp_;
};

// The plain pass's share of the host's threads: rows split as the host's
// own example splits them.
struct PLAIN_SPLIT {
    varnel::PIXEL_YC* pixels;
    int width;
    int height;
    const bench::PLAIN_TABLES* tables;
};

void plain_rows(int thread_id, int thread_num, void* param1, void*) {
    const PLAIN_SPLIT& split = *static_cast<const PLAIN_SPLIT*>(param1);
    const int first = split.height * thread_id / thread_num;
    const int end = split.height * (thread_id + 1) / thread_num;
    bench::plain_remap(split.pixels + size_t(first) * size_t(split.width),
                       (end - first) * split.width, *split.tables);
}

// Best ms of the plain pass on the host's threads over a realistic frame,
// each pass on a fresh copy.
double plain_on_host_threads(int width, int height, const bench::PLAIN_TABLES& tables) {
    constexpr int PASSES = 20;
    const std::vector<varnel::PIXEL_YC> frame = bench::realistic_frame(width, height, 1);
    std::vector<varnel::PIXEL_YC> work;
    double best = 1e300;
    for (int pass = 0; pass < PASSES; ++pass) {
        work = frame;
        PLAIN_SPLIT split = {work.data(), width, height, &tables};
        const auto start = std::chrono::steady_clock::now();
        standin::exec_multi_thread_func(plain_rows, &split, nullptr);
        const std::chrono::duration<double, std::milli> ms =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, ms.count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: auf_module_bench MODULE [THREADS...]\n");
        return 2;
    }
    std::string why;
    const standin::GET_FILTER_TABLE get_filter_table =
        standin::find_filter_table_export(argv[1], &why);
    if (!get_filter_table) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], why.c_str());
        return 2;
    }
    const standin::FILTER_DLL* table = get_filter_table();
    if (!table) return 2;
    if (!table->func_proc || table->track_n != 4 || table->check_n != 1) {
        std::fprintf(stderr, "%s: not the filter's registration table\n", argv[1]);
        return 2;
    }
    std::vector<int> thread_counts = {1, 2, 4, 8};
    if (argc > 2) thread_counts.clear();
    for (int i = 2; i < argc; ++i)
        thread_counts.push_back(std::atoi(argv[i]));
    AUF_DRIVER driver(*table);
    auto tables = std::make_unique<bench::PLAIN_TABLES>();
    bench::fill_plain_tables(tables.get());
    for (const int threads : thread_counts) {
        standin::set_host_threads(threads);
        const std::string count = std::to_string(threads);
        // The literal reference runs on one thread whatever the count: once.
        const bench::RUN_LABEL label = {count.c_str(), threads == thread_counts.front()};
        if (const int status = bench::run_module_bench("tarvix.auf", driver, label)) return status;
        const double plain_hd = plain_on_host_threads(1920, 1080, *tables);
        const double plain_uhd = plain_on_host_threads(3840, 2160, *tables);
        std::printf(
            "plain remap on %d host threads, best ms per frame: 1920x1080 %.2f, "
            "3840x2160 %.2f\n"
            "figure|plain remap, host threads|realistic 1920x1080|plain|%d|%.3f\n"
            "figure|plain remap, host threads|realistic 3840x2160|plain|%d|%.3f\n",
            threads, plain_hd, plain_uhd, threads, plain_hd, threads, plain_uhd);
        std::fflush(stdout);
    }
    return 0;
}
