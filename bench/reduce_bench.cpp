// The merge pass on 1920x1080 frames, against the literal reference and
// against the least any per-value filter must do: one table lookup per
// component of every pixel; and the RGBA hosts' conversions of such a frame
// beside it. Prints the ratios of the run at the end.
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
#include "scale/rgba8.h"
#include "scale/yc48.h"
#include "tests/host/auf2/standin/standin_records.h"
#include "tests/reference/literal_reduce.h"

// The successor's module, linked in: the host finds this export by name.
extern "C" standin::TABLE* GetFilterPluginTable(void);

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

// An RGBA frame as those hosts hand it over: gradients in R, G and B with
// Gaussian noise of sigma 3 codes; with `transparent_areas`, a transparent
// block on the left and a half-transparent band across the middle.
std::vector<PIXEL_RGBA> realistic_rgba_frame(unsigned seed, bool transparent_areas) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 3.0);
    const auto code = [&](double base) {
        return uint8_t(std::clamp(int(std::lround(base + noise(rng))), 0, 255));
    };
    std::vector<PIXEL_RGBA> frame(PIXELS);
    const double span = WIDTH + HEIGHT;
    for (int row = 0; row < HEIGHT; ++row) {
        const bool band = row >= HEIGHT * 2 / 5 && row < HEIGHT * 3 / 5;
        for (int col = 0; col < WIDTH; ++col) {
            const uint8_t alpha = !transparent_areas ? 255 : col < WIDTH / 8 ? 0 : band ? 128 : 255;
            frame[row * WIDTH + col] = {code(255 * (col + row) / span),
                                        code(255 * (col + HEIGHT - row) / span),
                                        code(255 * (WIDTH - col + row) / span), alpha};
        }
    }
    return frame;
}

// The frame and its values on the core's scale.
struct RGBA_CASE {
    std::vector<PIXEL_RGBA> frame;
    std::vector<PIXEL_YC> pixels;
};

const RGBA_CASE& rgba_case() {
    static const RGBA_CASE c = [] {
        RGBA_CASE made = {realistic_rgba_frame(1, true), std::vector<PIXEL_YC>(PIXELS)};
        std::vector<uint8_t> taking_part(PIXELS);
        rgba_to_yc48(made.frame.data(), PIXELS, made.pixels.data(), taking_part.data());
        return made;
    }();
    return c;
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

// Neither conversion changes its input, so every pass sees the same frame.
void BM_rgba_to_yc48(benchmark::State& state) {
    const RGBA_CASE& c = rgba_case();
    std::vector<PIXEL_YC> pixels(PIXELS);
    std::vector<uint8_t> taking_part(PIXELS);
    for (auto _ : state) {
        rgba_to_yc48(c.frame.data(), PIXELS, pixels.data(), taking_part.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::DoNotOptimize(taking_part.data());
    }
}

void BM_rgba_from_yc48(benchmark::State& state) {
    const RGBA_CASE& c = rgba_case();
    std::vector<PIXEL_RGBA> out(PIXELS);
    for (auto _ : state) {
        rgba_from_yc48(c.pixels.data(), c.frame.data(), PIXELS, out.data());
        benchmark::DoNotOptimize(out.data());
    }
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
BENCHMARK(BM_rgba_to_yc48)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rgba_from_yc48)->Unit(benchmark::kMillisecond);

// ---- The successor host's whole call on an RGBA frame ----------------------------

// Two opaque frames, as a video object hands them over.
const std::vector<PIXEL_RGBA>* realistic_rgba() {
    static const std::vector<PIXEL_RGBA> frames[2] = {realistic_rgba_frame(1, false),
                                                      realistic_rgba_frame(2, false)};
    return frames;
}

// The host's side of a call: it copies the object's image in and out.
const standin::PIXEL_RGBA* host_source = nullptr;
std::vector<standin::PIXEL_RGBA> host_image(PIXELS);

void host_get_image_data(standin::PIXEL_RGBA* buffer) {
    std::memcpy(buffer, host_source, PIXELS * sizeof(standin::PIXEL_RGBA));
}

void host_set_image_data(const standin::PIXEL_RGBA* buffer, int, int) {
    std::memcpy(host_image.data(), buffer, PIXELS * sizeof(standin::PIXEL_RGBA));
}

// Through the module's table as the host calls it, default settings (the
// time axis on): the image fetched, converted to the core's scale, filtered,
// converted back and set.
void BM_successor_call(benchmark::State& state) {
    const standin::TABLE* table = GetFilterPluginTable();
    const standin::SCENE_INFO scene = {WIDTH, HEIGHT, 30, 1, 48000};
    standin::OBJECT_INFO object = {};
    object.width = WIDTH;
    object.height = HEIGHT;
    object.effect_id = 1;
    standin::PROC_VIDEO video = {&scene, &object, host_get_image_data, host_set_image_data, {}};
    int32_t frame = 0;
    for (auto _ : state) {
        host_source =
            reinterpret_cast<const standin::PIXEL_RGBA*>(realistic_rgba()[frame % 2].data());
        object.frame = frame++;
        if (!table->func_proc_video(&video)) state.SkipWithError("the call failed");
        benchmark::DoNotOptimize(host_image.data());
    }
}

// The core alone on the same frames' pixels, converted beforehand, as the
// module hands them over: opaque, so with no mask.
void BM_successor_core(benchmark::State& state) {
    std::vector<PIXEL_YC> frames[2];
    std::vector<uint8_t> taking_part(PIXELS);
    for (int i = 0; i < 2; ++i) {
        frames[i].resize(PIXELS);
        rgba_to_yc48(realistic_rgba()[i].data(), PIXELS, frames[i].data(), taking_part.data());
    }
    const CASE c = {{frames[0], frames[1]}, DEFAULT_SETTINGS};
    REDUCE_CONTEXT_OWNER context;
    std::vector<PIXEL_YC> work;
    int32_t frame = 0;
    for (auto _ : state) {
        load(state, work, c, frame);
        if (!reduce_frame(context.get(), work.data(), nullptr, PIXELS, c.settings, frame++,
                          nullptr))
            state.SkipWithError("out of memory");
        benchmark::DoNotOptimize(work.data());
    }
}

BENCHMARK(BM_successor_call)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_successor_core)->Unit(benchmark::kMillisecond);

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
        const double to = best("BM_rgba_to_yc48"), from = best("BM_rgba_from_yc48");
        const double core = find("BM_product/%d/1", 0);
        std::printf(
            "RGBA frame, best ms per frame: to YC48 %.2f, back %.2f, both %.2f\n"
            "  both conversions / product (realistic, check on) = %.2f\n",
            to, from, to + from, (to + from) / core);
    }

    void print_successor_summary() const {
        const double call = find("BM_successor_call", 0);
        const double core = find("BM_successor_core", 0);
        std::printf(
            "successor, 1920x1080 RGBA frame (realistic, check on), best ms per frame: "
            "whole call %.2f, the core alone on its pixels %.2f (on the realistic YC48 frame "
            "%.2f)\n"
            "  conversions in and out with the host's copies = %.2f ms = %.2f x the core\n",
            call, core, find("BM_product/%d/1", 0), call - core, (call - core) / core);
    }

  private:
    double best(const std::string& name) const {
        const auto it = ms.find(name);
        return it == ms.end() ? NAN : it->second;
    }
    double find(const char* pattern, int frame) const {
        char name[64];
        std::snprintf(name, sizeof name, pattern, frame);
        return best(name);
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
    reporter.print_successor_summary();
    benchmark::Shutdown();
    return 0;
}
