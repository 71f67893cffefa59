// The merge pass on 1920x1080 and 3840x2160 frames, against the literal
// reference and against the least any per-value filter must do: one table
// lookup per component of every pixel. Prints the ratios of the run at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_cases.h"
#include "reduce/reduce.h"
#include "tests/reference/literal_reduce.h"

namespace {

using namespace varnel;
using namespace bench;

constexpr int32_t HD_PIXELS = 1920 * 1080;
constexpr int32_t UHD_PIXELS = 3840 * 2160;

struct CASE {
    std::vector<PIXEL_YC> frames[2];  // two frames with different noise, taken in turn
    REDUCE_SETTINGS settings;
    int32_t pixels() const { return int32_t(frames[0].size()); }
};

const CASE& realistic() {
    static const CASE c = {{realistic_frame(1920, 1080, 1), realistic_frame(1920, 1080, 2)},
                           REALISTIC_SETTINGS};
    return c;
}

const CASE& hard() {
    static const CASE c = {{hard_frame(HD_PIXELS, 1), hard_frame(HD_PIXELS, 2)}, HARD_SETTINGS};
    return c;
}

const CASE& realistic_uhd() {
    static const CASE c = {{realistic_frame(3840, 2160, 1), realistic_frame(3840, 2160, 2)},
                           REALISTIC_SETTINGS};
    return c;
}

// The cases by the benchmarks' first argument.
enum CASE_ID { REALISTIC, HARD, REALISTIC_UHD, CASE_COUNT };

const CASE& case_of(const benchmark::State& state) {
    switch (state.range(0)) {
        case HARD:
            return hard();
        case REALISTIC_UHD:
            return realistic_uhd();
        default:
            return realistic();
    }
}

// Restores the input outside the timed region, so every pass sees a fresh frame.
void load(benchmark::State& state, std::vector<PIXEL_YC>& work, const CASE& c, int64_t i) {
    state.PauseTiming();
    work = c.frames[i % 2];
    state.ResumeTiming();
}

void BM_literal_reference(benchmark::State& state) {
    const CASE& c = case_of(state);
    std::vector<PIXEL_YC> work;
    int64_t i = 0;
    for (auto _ : state) {
        load(state, work, c, i++);
        literal_reduce(work.data(), c.pixels(), c.settings);
        benchmark::DoNotOptimize(work.data());
    }
}

void BM_product(benchmark::State& state) {
    const CASE& c = case_of(state);
    REDUCE_SETTINGS settings = c.settings;
    settings.time_axis = state.range(1);
    REDUCE_CONTEXT_OWNER context;
    std::vector<PIXEL_YC> work = c.frames[0];
    // A first frame outside the timed loop grows the context to the frame's
    // size, as the first frame of footage does, and leaves a frame to hold.
    if (!reduce_frame(context.get(), work.data(), nullptr, c.pixels(), settings, 0, nullptr))
        state.SkipWithError("out of memory");
    int32_t frame = 1;
    for (auto _ : state) {
        load(state, work, c, frame);
        if (!reduce_frame(context.get(), work.data(), nullptr, c.pixels(), settings, frame++,
                          nullptr))
            state.SkipWithError("out of memory");
        benchmark::DoNotOptimize(work.data());
    }
}

void BM_plain_remap(benchmark::State& state) {
    const CASE& c = case_of(state);
    static PLAIN_TABLES tables;
    fill_plain_tables(&tables);
    std::vector<PIXEL_YC> work;
    int64_t i = 0;
    for (auto _ : state) {
        load(state, work, c, i++);
        plain_remap(work.data(), c.pixels(), tables);
        benchmark::DoNotOptimize(work.data());
    }
}

// Arguments: {CASE_ID, time axis off | on}. The literal reference would take
// seconds a frame at 3840x2160 and shows nothing the 1080p cases do not.
BENCHMARK(BM_literal_reference)->Arg(REALISTIC)->Arg(HARD)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_product)
    ->ArgsProduct({{REALISTIC, HARD, REALISTIC_UHD}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_remap)->DenseRange(REALISTIC, REALISTIC_UHD)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's best time per frame over the repetitions, the least
// disturbed by whatever else the machine runs, for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}  // plain text, for logs and the README
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                const auto [it, fresh] =
                    ms.emplace(run.benchmark_name(), run.GetAdjustedRealTime());
                if (!fresh) it->second = std::min(it->second, run.GetAdjustedRealTime());
            }
        }
    }
    void print_summary() const {
        const char* names[CASE_COUNT] = {"realistic 1920x1080", "hard 1920x1080",
                                         "realistic 3840x2160"};
        const double megapixels[CASE_COUNT] = {HD_PIXELS / 1e6, HD_PIXELS / 1e6, UHD_PIXELS / 1e6};
        for (int f = 0; f < CASE_COUNT; ++f) {
            const double literal = find("BM_literal_reference/%d", f);
            const double off = find("BM_product/%d/0", f);
            const double on = find("BM_product/%d/1", f);
            const double plain = find("BM_plain_remap/%d", f);
            std::printf(
                "%s, best ms per frame: check off %.2f, check on %.2f, plain remap %.2f "
                "(per megapixel %.3f, %.3f, %.3f)\n"
                "  product / plain remap: check off %.2f, check on %.2f\n",
                names[f], off, on, plain, off / megapixels[f], on / megapixels[f],
                plain / megapixels[f], off / plain, on / plain);
            if (!std::isnan(literal))
                std::printf("  literal %.1f ms; literal / product (check off) = %.1f\n", literal,
                            literal / off);
        }
    }

  private:
    double find(const char* pattern, int frame) const {
        char name[64];
        std::snprintf(name, sizeof name, pattern, frame);
        const auto it = ms.find(name);
        return it == ms.end() ? NAN : it->second;
    }
    std::map<std::string, double> ms;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_summary();
    benchmark::Shutdown();
    return 0;
}
