// The merge pass on 1920x1080 and 3840x2160 frames, against the literal
// reference and against the least any per-value filter must do: one table
// lookup per component of every pixel; the core and that lookup in bands on
// 1, 2, 4 and 8 threads of the benchmark's own; 8-bit planar frames by both paths of
// the planar filter; and the RGBA hosts' conversions and calls on a
// 1920x1080 frame beside it. Prints the ratios of the run at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_cases.h"
#include "reduce/reduce.h"
#include "scale/planar_filter.h"
#include "scale/rgba8.h"
#include "scale/yc48.h"
#include "tests/host/auf2/standin/standin_records.h"
#include "tests/reference/literal_reduce.h"
#include "threads/worker_pool.h"

// The successor's module, linked in: the host finds this export by name.
extern "C" standin::TABLE* GetFilterPluginTable(void);

extern "C" {
#include <frei0r.h>
}

namespace {

using namespace varnel;
using namespace bench;

constexpr int HD_WIDTH = 1920, HD_HEIGHT = 1080;
constexpr int32_t HD_PIXELS = HD_WIDTH * HD_HEIGHT;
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

// An RGBA frame as those hosts hand it over: gradients in R, G and B with
// Gaussian noise of sigma 3 codes; with `transparent_areas`, a transparent
// block on the left and a half-transparent band across the middle.
std::vector<PIXEL_RGBA> realistic_rgba_frame(unsigned seed, bool transparent_areas) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 3.0);
    const auto code = [&](double base) {
        return uint8_t(std::clamp(int(std::lround(base + noise(rng))), 0, 255));
    };
    std::vector<PIXEL_RGBA> frame(HD_PIXELS);
    const double span = HD_WIDTH + HD_HEIGHT;
    for (int row = 0; row < HD_HEIGHT; ++row) {
        const bool band = row >= HD_HEIGHT * 2 / 5 && row < HD_HEIGHT * 3 / 5;
        for (int col = 0; col < HD_WIDTH; ++col) {
            const uint8_t alpha = !transparent_areas   ? 255
                                  : col < HD_WIDTH / 8 ? 0
                                  : band               ? 128
                                                       : 255;
            frame[row * HD_WIDTH + col] = {code(255 * (col + row) / span),
                                           code(255 * (col + HD_HEIGHT - row) / span),
                                           code(255 * (HD_WIDTH - col + row) / span), alpha};
        }
    }
    return frame;
}

// The frame and its values on the core's scale.
struct RGBA_CASE {
    std::vector<PIXEL_RGBA> frame;
    std::vector<PIXEL_YC> pixels;
    std::vector<uint8_t> taking_part;
};

const RGBA_CASE& rgba_case() {
    static const RGBA_CASE c = [] {
        RGBA_CASE made = {realistic_rgba_frame(1, true), std::vector<PIXEL_YC>(HD_PIXELS),
                          std::vector<uint8_t>(HD_PIXELS)};
        rgba_to_yc48(made.frame.data(), HD_PIXELS, made.pixels.data(), made.taking_part.data());
        return made;
    }();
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

// The core on the case's frames in turn, on the executor's threads when
// there is one.
void run_product(benchmark::State& state, const CASE& c, const REDUCE_SETTINGS& settings,
                 const REDUCE_EXECUTOR* executor = nullptr) {
    REDUCE_CONTEXT_OWNER context;
    if (executor) set_reduce_executor(context.get(), *executor);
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

void BM_product(benchmark::State& state) {
    const CASE& c = case_of(state);
    REDUCE_SETTINGS settings = c.settings;
    settings.time_axis = state.range(1);
    run_product(state, c, settings);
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

// The same in bands on a pool of threads. Arguments: {CASE_ID, threads, time
// axis off | on}.
void BM_product_threads(benchmark::State& state) {
    const CASE& c = case_of(state);
    REDUCE_SETTINGS settings = c.settings;
    settings.time_axis = state.range(2);
    varnel::WORKER_POOL pool(int(state.range(1)));
    const REDUCE_EXECUTOR executor = pool.executor();
    run_product(state, c, settings, &executor);
}

// The plain lookup in MAX_BANDS bands on a pool of threads, what a pass that
// reads and writes every pixel once can gain from them. Arguments: {CASE_ID,
// threads}.
void BM_plain_remap_threads(benchmark::State& state) {
    const CASE& c = case_of(state);
    static PLAIN_TABLES tables;
    fill_plain_tables(&tables);
    varnel::WORKER_POOL pool(int(state.range(1)));
    const REDUCE_EXECUTOR executor = pool.executor();
    struct WORK {
        PIXEL_YC* pixels;
        int32_t n;
    } work_bands;
    std::vector<PIXEL_YC> work;
    int64_t i = 0;
    for (auto _ : state) {
        load(state, work, c, i++);
        work_bands = {work.data(), c.pixels()};
        executor.run(
            executor.user, MAX_BANDS,
            [](void* w, int band) {
                const WORK& b = *static_cast<const WORK*>(w);
                const int32_t begin = band_begin(b.n, MAX_BANDS, band);
                plain_remap(b.pixels + begin, band_begin(b.n, MAX_BANDS, band + 1) - begin, tables);
            },
            &work_bands);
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

constexpr int THREAD_COUNTS[] = {1, 2, 4, 8};
BENCHMARK(BM_product_threads)
    ->ArgsProduct({{REALISTIC, HARD, REALISTIC_UHD}, {1, 2, 4, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_plain_remap_threads)
    ->ArgsProduct({{REALISTIC, HARD, REALISTIC_UHD}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- 8-bit planar frames, by either path of the planar filter ---------------

constexpr PLANAR_FRAME HD_420 = {HD_WIDTH, HD_HEIGHT, {8, false, 1, 1}};
constexpr size_t HD_420_BYTES = size_t(HD_PIXELS) * 3 / 2;

// The realistic scene as a stream brings it: 8-bit 4:2:0 planes, each
// block's chroma that of its top-left pixel.
std::vector<uint8_t> realistic_planes(unsigned seed) {
    const std::vector<PIXEL_YC> pixels = realistic_frame(HD_WIDTH, HD_HEIGHT, seed);
    auto tables = std::make_unique<YC48_TABLES>();
    build_yc48_tables(8, tables.get());
    std::vector<uint8_t> planes(HD_420_BYTES);
    frame_from_yc48(pixels.data(), HD_420, *tables, planes.data());
    return planes;
}

// Frames taken in and filtered as varnel does on one thread, with the
// default settings, two frames with different noise in turn, each read into
// the one frame buffer outside the timed region. Arguments: {PLANAR_PATH,
// time axis off | on}.
void BM_planar_filter(benchmark::State& state) {
    static const std::vector<uint8_t> planes[2] = {realistic_planes(1), realistic_planes(2)};
    REDUCE_SETTINGS settings = DEFAULT_SETTINGS;
    settings.time_axis = state.range(1);
    PLANAR_FILTER filter;
    PLANAR_FRAME_IN frame_in;
    std::vector<uint8_t> out(HD_420_BYTES);
    REDUCE_STATS stats;  // gathered as varnel gathers them
    const auto read_in = [&](int32_t frame) {
        std::copy(planes[frame % 2].begin(), planes[frame % 2].end(), frame_in.planes.get());
    };
    const auto filter_frame = [&](int32_t frame) {
        take_frame_in(filter, &frame_in);
        return filter_planar_frame(&filter, &frame_in, out.data(), settings, frame, &stats);
    };
    // A first frame outside the timed loop grows the context and leaves a
    // frame to hold against.
    bool ready = prepare_planar_filter(HD_420, PLANAR_PATH(state.range(0)), &filter) &&
                 prepare_frame_in(filter, &frame_in);
    if (ready) read_in(0);
    if (!ready || !filter_frame(0)) state.SkipWithError("out of memory");
    int32_t frame = 1;
    for (auto _ : state) {
        state.PauseTiming();
        read_in(frame);
        state.ResumeTiming();
        if (!filter_frame(frame++)) state.SkipWithError("out of memory");
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(BM_planar_filter)
    ->ArgsProduct({{int(PLANAR_PATH::GENERAL), int(PLANAR_PATH::CODE_VALUES)}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Neither conversion changes its input, so every pass sees the same frame.
void BM_rgba_to_yc48(benchmark::State& state) {
    const RGBA_CASE& c = rgba_case();
    std::vector<PIXEL_YC> pixels(HD_PIXELS);
    std::vector<uint8_t> taking_part(HD_PIXELS);
    for (auto _ : state) {
        rgba_to_yc48(c.frame.data(), HD_PIXELS, pixels.data(), taking_part.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::DoNotOptimize(taking_part.data());
    }
}

void BM_rgba_from_yc48(benchmark::State& state) {
    const RGBA_CASE& c = rgba_case();
    std::vector<PIXEL_RGBA> out(HD_PIXELS);
    for (auto _ : state) {
        rgba_from_yc48(c.pixels.data(), c.frame.data(), HD_PIXELS, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

// The core on that frame's pixels with its mask (an eighth transparent), the
// time axis on, the same frame again and again so that it holds.
void BM_product_masked(benchmark::State& state) {
    const RGBA_CASE& c = rgba_case();
    REDUCE_CONTEXT_OWNER context;
    std::vector<PIXEL_YC> work;
    int32_t frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        work = c.pixels;
        state.ResumeTiming();
        if (!reduce_frame(context.get(), work.data(), c.taking_part.data(), HD_PIXELS,
                          DEFAULT_SETTINGS, frame++, nullptr))
            state.SkipWithError("out of memory");
        benchmark::DoNotOptimize(work.data());
    }
}

BENCHMARK(BM_product_masked)->Unit(benchmark::kMillisecond);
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
std::vector<standin::PIXEL_RGBA> host_image(HD_PIXELS);

void host_get_image_data(standin::PIXEL_RGBA* buffer) {
    std::memcpy(buffer, host_source, HD_PIXELS * sizeof(standin::PIXEL_RGBA));
}

void host_set_image_data(const standin::PIXEL_RGBA* buffer, int, int) {
    std::memcpy(host_image.data(), buffer, HD_PIXELS * sizeof(standin::PIXEL_RGBA));
}

// Through the module's table as the host calls it, default settings (the
// time axis on): the image fetched, converted to the core's scale, filtered,
// converted back and set.
void BM_successor_call(benchmark::State& state) {
    const standin::TABLE* table = GetFilterPluginTable();
    const standin::SCENE_INFO scene = {HD_WIDTH, HD_HEIGHT, 30, 1, 48000};
    standin::OBJECT_INFO object = {};
    object.width = HD_WIDTH;
    object.height = HD_HEIGHT;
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
    std::vector<uint8_t> taking_part(HD_PIXELS);
    for (int i = 0; i < 2; ++i) {
        frames[i].resize(HD_PIXELS);
        rgba_to_yc48(realistic_rgba()[i].data(), HD_PIXELS, frames[i].data(), taking_part.data());
    }
    const CASE c = {{frames[0], frames[1]}, DEFAULT_SETTINGS};
    run_product(state, c, c.settings);
}

BENCHMARK(BM_successor_call)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_successor_core)->Unit(benchmark::kMillisecond);

// The frei0r module's call on the same opaque frames, as ffmpeg and MLT make
// it: the conversion to the core's scale, the core, the conversion back, from
// the host's frame into a buffer of its own. Frames come 40 ms apart, so that
// with the time axis on each is held against the one before.
void BM_frei0r_update(benchmark::State& state) {
    f0r_instance_t instance = f0r_construct(HD_WIDTH, HD_HEIGHT);
    double time_axis = double(state.range(0));
    f0r_set_param_value(instance, &time_axis, SETTING_TIME_AXIS);
    std::vector<uint32_t> out(HD_PIXELS);
    int64_t frame = 0;
    for (auto _ : state) {
        const auto* in = reinterpret_cast<const uint32_t*>(realistic_rgba()[frame % 2].data());
        f0r_update(instance, double(frame) * 40, in, out.data());
        ++frame;
        benchmark::DoNotOptimize(out.data());
    }
    f0r_destruct(instance);
}

BENCHMARK(BM_frei0r_update)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's best time per frame over the repetitions, the least
// disturbed by whatever else the machine runs, for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}  // plain text, for logs and docs/benchmarks.md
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
        print_threads_summary(names);
        print_planar_summary();
        const double to = best("BM_rgba_to_yc48"), from = best("BM_rgba_from_yc48");
        const double core = find("BM_product/%d/1", REALISTIC);
        std::printf(
            "RGBA 1920x1080 frame, best ms per frame: to YC48 %.2f, back %.2f, both %.2f\n"
            "  both conversions / product (realistic, check on) = %.2f\n",
            to, from, to + from, (to + from) / core);
        std::printf("  the core on its pixels with their mask (check on): %.2f ms\n",
                    best("BM_product_masked"));
        const double call = best("BM_successor_call"), alone = best("BM_successor_core");
        std::printf(
            "successor, 1920x1080 RGBA frame (realistic, check on), best ms per frame: "
            "whole call %.2f, the core alone on its pixels %.2f\n"
            "  conversions in and out with the host's copies = %.2f ms = %.2f x the core\n",
            call, alone, call - alone, (call - alone) / alone);
        const double off = find("BM_frei0r_update/%d", 0), on = find("BM_frei0r_update/%d", 1);
        std::printf(
            "frei0r call on a 1920x1080 RGBA frame, best ms per frame: time axis off %.2f, on "
            "%.2f;\n  frei0r / the core alone on the realistic YC48 frame: off %.2f, on %.2f\n",
            off, on, off / find("BM_product/%d/0", REALISTIC),
            on / find("BM_product/%d/1", REALISTIC));
    }

  private:
    // ms per frame on each thread count, and in brackets the speed-up over
    // one thread of the pool; beside them the core with no executor.
    void print_threads_summary(const char* const* names) const {
        for (int f = 0; f < CASE_COUNT; ++f) {
            std::printf("%s in bands, best ms per frame (speed-up over 1 thread):\n", names[f]);
            const auto row = [&](const char* what, const char* pattern, int time_axis) {
                char name[64];
                std::printf("  %-10s", what);
                const auto ms_on = [&](int threads) {
                    std::snprintf(name, sizeof name, pattern, f, threads, time_axis);
                    return best(name);
                };
                for (const int threads : THREAD_COUNTS)
                    std::printf("  %d: %7.2f (%.2fx)", threads, ms_on(threads),
                                ms_on(1) / ms_on(threads));
                std::printf("\n");
            };
            row("check off", "BM_product_threads/%d/%d/%d/real_time", 0);
            row("check on", "BM_product_threads/%d/%d/%d/real_time", 1);
            row("plain", "BM_plain_remap_threads/%d/%d/real_time", 0);
            std::printf("  no executor: check off %.2f, check on %.2f; plain remap %.2f\n",
                        find("BM_product/%d/0", f), find("BM_product/%d/1", f),
                        find("BM_plain_remap/%d", f));
        }
    }
    void print_planar_summary() const {
        const auto path = [this](PLANAR_PATH p, int time_axis) {
            char name[64];
            std::snprintf(name, sizeof name, "BM_planar_filter/%d/%d", int(p), time_axis);
            return best(name);
        };
        const double general[2] = {path(PLANAR_PATH::GENERAL, 0), path(PLANAR_PATH::GENERAL, 1)};
        const double codes[2] = {path(PLANAR_PATH::CODE_VALUES, 0),
                                 path(PLANAR_PATH::CODE_VALUES, 1)};
        std::printf(
            "8-bit 1920x1080 4:2:0 planes (realistic), best ms per frame taken in and filtered: "
            "general path %.2f, %.2f; code values %.2f, %.2f (time axis off, on)\n"
            "  code values / general path: off %.2f, on %.2f\n",
            general[0], general[1], codes[0], codes[1], codes[0] / general[0],
            codes[1] / general[1]);
    }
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
    benchmark::Shutdown();
    return 0;
}
