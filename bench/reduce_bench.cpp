// The merge pass on 1920x1080 frames, against the literal reference and
// against the least any per-value filter must do: one table lookup per
// component of every pixel. Prints the ratios of the run at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "reduce/reduce.h"
#include "scale/yc48.h"
#include "tests/reference/literal_reduce.h"

extern "C" {
#include <frei0r.h>
}

namespace {

using namespace varnel;

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr int32_t PIXELS = WIDTH * HEIGHT;

// A smooth diagonal gradient in each component plus Gaussian noise of
// sigma 3 codes, as the host converts an 8-bit source.
std::vector<PIXEL_YC> realistic_frame(unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 3.0);
    const auto code = [&](double base, int lo, int hi) {
        return std::clamp(int(std::lround(base + noise(rng))), lo, hi);
    };
    std::vector<PIXEL_YC> frame(PIXELS);
    const double span = WIDTH + HEIGHT;
    for (int row = 0; row < HEIGHT; ++row) {
        for (int col = 0; col < WIDTH; ++col) {
            frame[row * WIDTH + col] = {
                int16_t(yc48_from_luma(code(16 + 219 * (col + row) / span, 16, 235), 8)),
                int16_t(yc48_from_chroma(code(16 + 224 * (col + HEIGHT - row) / span, 16, 240), 8)),
                int16_t(yc48_from_chroma(code(16 + 224 * (WIDTH - col + row) / span, 16, 240), 8))};
        }
    }
    return frame;
}

// Every component uniformly random over all 16-bit values.
std::vector<PIXEL_YC> hard_frame(unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<PIXEL_YC> frame(PIXELS);
    for (PIXEL_YC& p : frame)
        p = {int16_t(rng()), int16_t(rng()), int16_t(rng())};
    return frame;
}

struct CASE {
    std::vector<PIXEL_YC> frames[2];  // two frames with different noise, taken in turn
    REDUCE_SETTINGS settings;
};

const CASE& realistic() {
    static const CASE c = {{realistic_frame(1), realistic_frame(2)}, DEFAULT_SETTINGS};
    return c;
}

const CASE& hard() {
    static const CASE c = {{hard_frame(1), hard_frame(2)}, {255, 255, 255, 100, true}};
    return c;
}

const CASE& case_of(const benchmark::State& state) {
    return state.range(0) ? hard() : realistic();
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
        literal_reduce(work.data(), PIXELS, c.settings);
        benchmark::DoNotOptimize(work.data());
    }
}

void BM_product(benchmark::State& state) {
    const CASE& c = case_of(state);
    REDUCE_SETTINGS settings = c.settings;
    settings.time_axis = state.range(1);
    REDUCE_CONTEXT_OWNER context;
    std::vector<PIXEL_YC> work;
    int32_t frame = 0;
    for (auto _ : state) {
        load(state, work, c, frame);
        if (!reduce_frame(context.get(), work.data(), nullptr, PIXELS, settings, frame++, nullptr))
            state.SkipWithError("out of memory");
        benchmark::DoNotOptimize(work.data());
    }
}

void BM_plain_remap(benchmark::State& state) {
    const CASE& c = case_of(state);
    static int16_t table[3][VALUE_COUNT];
    for (int v = 0; v < VALUE_COUNT; ++v) {
        table[0][v] = int16_t(v ^ 1);
        table[1][v] = int16_t(v ^ 2);
        table[2][v] = int16_t(v ^ 3);
    }
    std::vector<PIXEL_YC> work;
    int64_t i = 0;
    for (auto _ : state) {
        load(state, work, c, i++);
        for (PIXEL_YC& p : work) {
            p = {table[0][uint16_t(p.y)], table[1][uint16_t(p.cb)], table[2][uint16_t(p.cr)]};
        }
        benchmark::DoNotOptimize(work.data());
    }
}

// An opaque 8-bit RGBA frame like the realistic one: smooth diagonal
// gradients in R, G and B plus Gaussian noise of sigma 3 codes.
std::vector<uint32_t> rgba_frame(unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 3.0);
    const auto code = [&](double base) {
        return uint32_t(std::clamp(int(std::lround(base + noise(rng))), 0, 255));
    };
    std::vector<uint32_t> frame(PIXELS);
    const double span = WIDTH + HEIGHT;
    for (int row = 0; row < HEIGHT; ++row) {
        for (int col = 0; col < WIDTH; ++col) {
            const uint8_t bytes[4] = {uint8_t(code(30 + 200 * (col + row) / span)),
                                      uint8_t(code(220 - 180 * (col + HEIGHT - row) / span)),
                                      uint8_t(code(40 + 160 * (WIDTH - col + row) / span)), 255};
            std::memcpy(&frame[row * WIDTH + col], bytes, 4);
        }
    }
    return frame;
}

// The frei0r module's call on a 1920x1080 RGBA frame, as ffmpeg and MLT make
// it: the conversion to the core's scale, the core, the conversion back, from
// the host's frame into a buffer of its own. Frames come 40 ms apart, so that
// with the time axis on each is held against the one before.
void BM_frei0r_update(benchmark::State& state) {
    static const std::vector<uint32_t> frames[2] = {rgba_frame(1), rgba_frame(2)};
    f0r_instance_t instance = f0r_construct(WIDTH, HEIGHT);
    double time_axis = double(state.range(0));
    f0r_set_param_value(instance, &time_axis, SETTING_TIME_AXIS);
    std::vector<uint32_t> out(PIXELS);
    int64_t frame = 0;
    for (auto _ : state) {
        f0r_update(instance, double(frame) * 40, frames[frame % 2].data(), out.data());
        ++frame;
        benchmark::DoNotOptimize(out.data());
    }
    f0r_destruct(instance);
}

// Arguments: {0 realistic | 1 hard, time axis off | on}.
BENCHMARK(BM_literal_reference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_product)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_remap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Argument: the time axis off | on.
BENCHMARK(BM_frei0r_update)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
        const char* frames[] = {"realistic", "hard"};
        for (int f = 0; f < 2; ++f) {
            const double literal = find("BM_literal_reference/%d", f);
            const double off = find("BM_product/%d/0", f);
            const double on = find("BM_product/%d/1", f);
            const double plain = find("BM_plain_remap/%d", f);
            std::printf(
                "%-9s frame, best ms per frame: literal %.1f, check off %.2f, check on %.2f, "
                "plain remap %.2f\n"
                "  literal / product (check off) = %.1f; product / plain remap: check off %.2f, "
                "check on %.2f\n",
                frames[f], literal, off, on, plain, literal / off, off / plain, on / plain);
        }
    }

    // The frei0r call beside the core alone on the realistic frame.
    void print_frei0r_summary() const {
        const double off = find("BM_frei0r_update/%d", 0), on = find("BM_frei0r_update/%d", 1);
        const double core_off = find("BM_product/%d/0", 0), core_on = find("BM_product/%d/1", 0);
        std::printf(
            "frei0r call on a 1920x1080 RGBA frame, best ms per frame: time axis off %.2f, on "
            "%.2f;\n  the core alone on the realistic frame: off %.2f, on %.2f; frei0r / core: "
            "off %.2f, on %.2f\n",
            off, on, core_off, core_on, off / core_off, on / core_on);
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
    reporter.print_frei0r_summary();
    benchmark::Shutdown();
    return 0;
}
