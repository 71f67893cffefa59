// The merge pass on 1920x1080 and 3840x2160 frames, synthetic and camera
// footage, against the literal reference and against the least any
// per-value filter must do: one table lookup per component of every pixel;
// the core and that lookup in bands on 1, 2, 4 and 8 threads of the
// benchmark's own; what each case's frames are like to the core; 8-bit
// planar frames by both paths of the planar filter; every kernel of each
// family's table; and the RGBA hosts' calls. Prints the ratios of the run at
// the end.
//
// The footage is read from the folder VARNEL_BENCH_FOOTAGE names, which
// bench/footage.sh makes; without it its cases report an error and the rest
// run. The successor's and the frei0r module's calls run on their module's
// pool, which takes its thread count from VARNEL_THREADS once per process:
// bench/frei0r_threads.sh runs them once per count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_cases.h"
#include "frames/planar_filter.h"
#include "reduce/code_hold_kernels.h"
#include "reduce/count_kernels.h"
#include "reduce/hold_kernels.h"
#include "reduce/kernel_table.h"
#include "reduce/reduce.h"
#include "reduce/remap.h"
#include "scale/hf64_kernels.h"
#include "scale/rgba8.h"
#include "scale/rgba8_kernels.h"
#include "scale/yc48.h"
#include "scale/yc48_codes.h"
#include "scale/yc48_codes_kernels.h"
#include "tests/host/auf2/standin/standin_module.h"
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

// Frames taken in turn: two with different noise, or footage in order.
struct CASE {
    std::vector<std::vector<PIXEL_YC>> frames;  // none when the footage could not be read
    REDUCE_SETTINGS settings;
    int32_t pixels() const { return frames.empty() ? 0 : int32_t(frames[0].size()); }
    const std::vector<PIXEL_YC>& frame(int64_t i) const {
        return frames[size_t(i) % frames.size()];
    }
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

// As many frames as the module benchmarks take: 16 MB a 1080p frame, 50 at 4K.
const CASE& footage() {
    static const CASE c = {footage_frames(1920, 1080, 32), REALISTIC_SETTINGS};
    return c;
}

const CASE& footage_uhd() {
    static const CASE c = {footage_frames(3840, 2160, 8), REALISTIC_SETTINGS};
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
enum CASE_ID { REALISTIC, HARD, REALISTIC_UHD, FOOTAGE, FOOTAGE_UHD, CASE_COUNT };

const CASE& case_by_id(int64_t id) {
    switch (id) {
        case HARD:
            return hard();
        case REALISTIC_UHD:
            return realistic_uhd();
        case FOOTAGE:
            return footage();
        case FOOTAGE_UHD:
            return footage_uhd();
        default:
            return realistic();
    }
}

constexpr const char* NO_FOOTAGE =
    "no footage: set VARNEL_BENCH_FOOTAGE to bench/footage.sh's folder";

// The case of the first argument; with no frames, the benchmark is skipped
// and its loop does not run.
const CASE& case_of(benchmark::State& state) {
    const CASE& c = case_by_id(state.range(0));
    if (c.frames.empty()) state.SkipWithError(NO_FOOTAGE);
    return c;
}

// Restores the input outside the timed region, so every pass sees a fresh frame.
void load(benchmark::State& state, std::vector<PIXEL_YC>& work, const CASE& c, int64_t i) {
    state.PauseTiming();
    work = c.frame(i);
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
    if (c.frames.empty()) return;
    REDUCE_CONTEXT_OWNER context;
    if (executor) set_reduce_executor(context.get(), *executor);
    std::vector<PIXEL_YC> work = c.frame(0);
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
        executor.run_job(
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
    ->ArgsProduct({benchmark::CreateDenseRange(REALISTIC, CASE_COUNT - 1, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_remap)->DenseRange(REALISTIC, CASE_COUNT - 1)->Unit(benchmark::kMillisecond);

constexpr int THREAD_COUNTS[] = {1, 2, 4, 8};
BENCHMARK(BM_product_threads)
    ->ArgsProduct({benchmark::CreateDenseRange(REALISTIC, CASE_COUNT - 1, 1), {1, 2, 4, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_plain_remap_threads)
    ->ArgsProduct({benchmark::CreateDenseRange(REALISTIC, CASE_COUNT - 1, 1), {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- What the frames of each case are like to the core ---------------------

// The least the count must do: each component's value of every pixel counted
// in a table of all its values. Where a value repeats that of the pixel just
// before, the count waits on the one before it. Arguments: {CASE_ID}.
void BM_plain_count(benchmark::State& state) {
    const CASE& c = case_of(state);
    auto tables = std::make_unique<uint32_t[][VALUE_COUNT]>(3);
    int64_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::fill_n(&tables[0][0], 3 * VALUE_COUNT, 0u);
        const std::vector<PIXEL_YC>& frame = c.frame(i++);
        state.ResumeTiming();
        for (const PIXEL_YC& p : frame) {
            ++tables[0][uint16_t(p.y)];
            ++tables[1][uint16_t(p.cb)];
            ++tables[2][uint16_t(p.cr)];
        }
        benchmark::DoNotOptimize(tables.get());
    }
}

BENCHMARK(BM_plain_count)->DenseRange(REALISTIC, CASE_COUNT - 1)->Unit(benchmark::kMillisecond);

// The share of components (of the three of every pixel) equal to that of
// one of the `before` pixels just before.
double repeated_share(const std::vector<PIXEL_YC>& frame, int before) {
    int64_t repeats = 0;
    const auto component = [&](size_t i, int c) {
        return c == 0 ? frame[i].y : c == 1 ? frame[i].cb : frame[i].cr;
    };
    for (size_t i = size_t(before); i < frame.size(); ++i)
        for (int c = 0; c < 3; ++c)
            for (int back = 1; back <= before; ++back)
                if (component(i, c) == component(i - size_t(back), c)) {
                    ++repeats;
                    break;
                }
    return double(repeats) / (3.0 * double(frame.size()));
}

// One pass of the core over the case's frames in order, the time axis on,
// and what it met, a mean over the frames after the first: distinct values
// of each component before and after merging, the share of pixels held, of
// components the remap changed, and of components repeating the pixel just
// before or one of the four before. Timed once, for its counters only.
void BM_case_measures(benchmark::State& state) {
    const CASE& c = case_of(state);
    if (c.frames.empty()) return;
    const size_t frames = std::min<size_t>(c.frames.size(), 8);
    double values_before[3] = {}, values_after[3] = {}, held = 0, changed = 0, repeats[2] = {};
    for (auto _ : state) {
        REDUCE_CONTEXT_OWNER context;
        std::vector<PIXEL_YC> work;
        for (size_t k = 0; k < frames; ++k) {
            work = c.frames[k];
            REDUCE_STATS stats = {};
            if (!reduce_frame(context.get(), work.data(), nullptr, c.pixels(), c.settings,
                              int32_t(k), &stats))
                state.SkipWithError("out of memory");
            if (k == 0) continue;
            const CHANNEL_COUNTS* counts[3] = {&stats.y, &stats.cb, &stats.cr};
            for (int ch = 0; ch < 3; ++ch) {
                values_before[ch] += counts[ch]->values_before;
                values_after[ch] += counts[ch]->values_after;
            }
            held += double(stats.pixels_held) / c.pixels();
            int64_t differ = 0;
            for (size_t i = 0; i < work.size(); ++i)
                differ += (work[i].y != c.frames[k][i].y) + (work[i].cb != c.frames[k][i].cb) +
                          (work[i].cr != c.frames[k][i].cr);
            changed += double(differ) / (3.0 * c.pixels());
            repeats[0] += repeated_share(c.frames[k], 1);
            repeats[1] += repeated_share(c.frames[k], 4);
        }
    }
    const double counted = double(frames - 1);
    const char* channel[3] = {"y", "cb", "cr"};
    for (int ch = 0; ch < 3; ++ch) {
        state.counters[std::string("values_") + channel[ch]] = values_before[ch] / counted;
        state.counters[std::string("merged_") + channel[ch]] = values_after[ch] / counted;
    }
    state.counters["held"] = held / counted;
    state.counters["changed"] = changed / counted;
    state.counters["repeat_1"] = repeats[0] / counted;
    state.counters["repeat_4"] = repeats[1] / counted;
}

BENCHMARK(BM_case_measures)
    ->DenseRange(REALISTIC, CASE_COUNT - 1)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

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

// ---- Each family's kernels, side by side ------------------------------------

// Every entry of a family's table as FAMILY/kind on the same input; one this
// processor cannot run says so and is left out of the summary.
template <class KERNEL, size_t N>
void register_kernels(const char* family, const KERNEL (&table)[N],
                      void (*run)(benchmark::State&, const KERNEL&)) {
    for (const KERNEL& k : table) {
        const std::string name = std::string(family) + "/" + kernel_kind_name(k.kind);
        benchmark::RegisterBenchmark(name.c_str(), [run, &k](benchmark::State& state) {
            if (!processor_runs(k.kind))
                return state.SkipWithError("this processor cannot run the kernel");
            run(state, k);
        })->Unit(benchmark::kMillisecond);
    }
}

// Tables that leave every value as it is: the kernels' work is the same
// whatever the merge made of the values.
const REMAP_TABLES& unchanged_values() {
    static const std::unique_ptr<REMAP_TABLES> remap = [] {
        auto made = std::make_unique<REMAP_TABLES>();
        for (int v = 0; v < VALUE_COUNT; ++v)
            made->y[v] = made->cb[v] = made->cr[v] = int16_t(v);
        return made;
    }();
    return *remap;
}

// The realistic case's second frame held against its first.
void BM_hold_kernel(benchmark::State& state, const HOLD_KERNEL& k) {
    const CASE& c = realistic();
    std::vector<PIXEL_YC> work, store(c.pixels());
    for (auto _ : state) {
        load(state, work, c, 1);
        benchmark::DoNotOptimize(k.hold(work.data(), store.data(), c.frame(0).data(), c.pixels(),
                                        unchanged_values(), c.settings, true));
        benchmark::DoNotOptimize(store.data());
    }
}

// The realistic case's frames remapped with the time axis off.
void BM_remap_kernel(benchmark::State& state, const REMAP_KERNEL& k) {
    const CASE& c = realistic();
    std::vector<PIXEL_YC> work;
    int64_t i = 0;
    for (auto _ : state) {
        load(state, work, c, i++);
        k.remap(work.data(), c.pixels(), unchanged_values(), nullptr, true);
        benchmark::DoNotOptimize(work.data());
    }
}

// The realistic case's frames counted into emptied tables of either layout.
template <class COUNTS, class KERNEL>
void count_realistic(benchmark::State& state, const KERNEL& k) {
    const CASE& c = realistic();
    auto counts = std::make_unique<COUNTS>();
    int64_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::memset(counts.get(), 0, sizeof *counts);
        const std::vector<PIXEL_YC>& frame = c.frame(i++);
        state.ResumeTiming();
        k.add(frame.data(), c.pixels(), counts.get());
        benchmark::DoNotOptimize(counts.get());
    }
}

void BM_count_kernel(benchmark::State& state, const COUNT_KERNEL& k) {
    count_realistic<VALUE_COUNTS>(state, k);
}

void BM_split_count_kernel(benchmark::State& state, const SPLIT_COUNT_KERNEL& k) {
    count_realistic<SPLIT_COUNTS>(state, k);
}

// Two 8-bit frames as code planes; the second is held against the first.
struct CODE_HOLD_CASE {
    std::array<std::vector<uint8_t>, 3> frame, before;  // none without the footage
    CODE_HOLD_TABLES tables;
};

// The red, green and blue of two noisy RGBA frames standing for y, cb and cr,
// with codes 16 values apart and none remapped.
const CODE_HOLD_CASE& code_hold_case() {
    static const CODE_HOLD_CASE c = [] {
        CODE_HOLD_CASE made;
        const std::vector<PIXEL_RGBA> frames[] = {realistic_rgba_frame(1, false),
                                                  realistic_rgba_frame(2, false)};
        std::array<std::vector<uint8_t>, 3>* planes[] = {&made.before, &made.frame};
        for (int f = 0; f < 2; ++f) {
            for (auto& plane : *planes[f])
                plane.resize(HD_PIXELS);
            for (int32_t i = 0; i < HD_PIXELS; ++i) {
                (*planes[f])[0][i] = frames[f][i].r;
                (*planes[f])[1][i] = frames[f][i].g;
                (*planes[f])[2][i] = frames[f][i].b;
            }
        }
        CODE_REMAP remap;
        CODE_VALUES values;
        for (int code = 0; code < CODE_COUNT; ++code) {
            remap.y[code] = remap.cb[code] = remap.cr[code] = uint8_t(code);
            values.y[code] = values.cb[code] = values.cr[code] = int16_t(16 * code - 2048);
        }
        build_code_hold_tables(remap, values, REALISTIC_SETTINGS, &made.tables);
        return made;
    }();
    return c;
}

// The footage's first two frames as varnel holds an 8-bit 4:2:0 stream's:
// each chroma sample spread over its 2x2 block, the codes standing for the
// values of an 8-bit source's, none remapped.
CODE_HOLD_CASE footage_code_hold_case(int width, int height) {
    CODE_HOLD_CASE made;
    const std::vector<std::vector<uint8_t>> frames = footage_planes(width, height, 2);
    if (frames.size() < 2) return made;
    const size_t n = size_t(width) * size_t(height);
    std::array<std::vector<uint8_t>, 3>* planes[] = {&made.before, &made.frame};
    for (int f = 0; f < 2; ++f) {
        for (int c = 0; c < 3; ++c) {
            std::vector<uint8_t>& plane = (*planes[f])[c];
            plane.resize(n);
            const int block = c == 0 ? 0 : 1;  // the low bits a chroma sample's place drops
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    plane[size_t(y) * width + x] =
                        frames[f][c * n + size_t(y & ~block) * width + (x & ~block)];
        }
    }
    CODE_REMAP remap;
    CODE_VALUES values;
    yc48_code_values(&values);
    for (int code = 0; code < CODE_COUNT; ++code)
        remap.y[code] = remap.cb[code] = remap.cr[code] = uint8_t(code);
    build_code_hold_tables(remap, values, REALISTIC_SETTINGS, &made.tables);
    return made;
}

void hold_codes(benchmark::State& state, const CODE_HOLD_KERNEL& k, const CODE_HOLD_CASE& c) {
    if (c.frame[0].empty()) return state.SkipWithError(NO_FOOTAGE);
    const int32_t n = int32_t(c.frame[0].size());
    std::array<std::vector<uint8_t>, 3> work, store = c.frame, before = c.before;
    const auto pixels = [](auto& planes) {
        return CODE_PIXELS{planes[0].data(), planes[1].data(), planes[2].data()};
    };
    for (auto _ : state) {
        state.PauseTiming();
        work = c.frame;
        state.ResumeTiming();
        benchmark::DoNotOptimize(k.hold(pixels(work), pixels(store), pixels(before), n, c.tables));
        benchmark::DoNotOptimize(store[0].data());
    }
}

void BM_code_hold_kernel(benchmark::State& state, const CODE_HOLD_KERNEL& k) {
    hold_codes(state, k, code_hold_case());
}

void BM_code_hold_footage(benchmark::State& state, const CODE_HOLD_KERNEL& k) {
    static const CODE_HOLD_CASE c = footage_code_hold_case(HD_WIDTH, HD_HEIGHT);
    hold_codes(state, k, c);
}

void BM_code_hold_footage_uhd(benchmark::State& state, const CODE_HOLD_KERNEL& k) {
    static const CODE_HOLD_CASE c = footage_code_hold_case(3840, 2160);
    hold_codes(state, k, c);
}

// The remap of a 1920x1080 8-bit 4:2:0 frame's planes of noisy codes, as the
// code-value path runs it without the time axis.
void BM_code_remap_kernel(benchmark::State& state, const CODE_REMAP_KERNEL& k) {
    constexpr size_t FRAME_BYTES = size_t(HD_PIXELS) * 3 / 2;
    static const std::vector<uint8_t> codes = [] {
        std::mt19937 rng(11);
        std::normal_distribution<double> noise(0, 3);
        std::vector<uint8_t> made(FRAME_BYTES);
        for (size_t i = 0; i < made.size(); ++i)
            made[i] = uint8_t(std::clamp(int(std::lround(128 + (i % 97) + noise(rng))), 0, 255));
        return made;
    }();
    std::vector<uint8_t> remap(256), out(FRAME_BYTES);
    for (int code = 0; code < 256; ++code)
        remap[code] = uint8_t(code & ~1);
    for (auto _ : state) {
        k.remap(codes.data(), codes.size(), remap.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

// The conversions of one RGBA frame. Neither changes its input, so every
// pass sees the same frame.
void BM_rgba_to_yc48(benchmark::State& state, const RGBA8_KERNEL& k) {
    const RGBA_CASE& c = rgba_case();
    std::vector<PIXEL_YC> pixels(HD_PIXELS);
    std::vector<uint8_t> taking_part(HD_PIXELS);
    for (auto _ : state) {
        k.to_yc48(c.frame.data(), HD_PIXELS, pixels.data(), taking_part.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::DoNotOptimize(taking_part.data());
    }
}

void BM_rgba_from_yc48(benchmark::State& state, const RGBA8_KERNEL& k) {
    const RGBA_CASE& c = rgba_case();
    std::vector<PIXEL_RGBA> out(HD_PIXELS);
    for (auto _ : state) {
        k.from_yc48(c.pixels.data(), c.frame.data(), HD_PIXELS, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

// The same frame as the successor host keeps it in half floats, each code c
// as c / 255 premultiplied by its alpha, its values on the core's scale
// before and after a filter, and its mask.
struct HF64_CASE {
    std::vector<PIXEL_HF64> frame;
    std::vector<PIXEL_YC> before;
    std::vector<uint8_t> taking_part;
    std::vector<PIXEL_YC> pixels;
};

const HF64_CASE& hf64_case() {
    static const HF64_CASE c = [] {
        const RGBA_CASE& rgba = rgba_case();
        HF64_CASE made = {std::vector<PIXEL_HF64>(HD_PIXELS),
                          std::vector<PIXEL_YC>(HD_PIXELS),
                          std::vector<uint8_t>(HD_PIXELS),
                          {}};
        for (int32_t i = 0; i < HD_PIXELS; ++i) {
            const PIXEL_RGBA p = rgba.frame[size_t(i)];
            const float a = p.a / 255.0f;
            const auto half = [&](uint8_t code) { return half_from_float(code / 255.0f * a); };
            made.frame[size_t(i)] = {half(p.r), half(p.g), half(p.b), half_from_float(a)};
        }
        hf64_to_yc48(made.frame.data(), HD_PIXELS, made.before.data(), made.taking_part.data());
        made.pixels = made.before;
        // A quarter of the pixels changed by the filter, as a frame's pass
        // with the defaults changes about as many.
        for (size_t i = 0; i < made.pixels.size(); i += 4)
            made.pixels[i].y = int16_t(made.pixels[i].y + 1);
        return made;
    }();
    return c;
}

void BM_hf64_to_yc48(benchmark::State& state, const HF64_KERNEL& k) {
    const HF64_CASE& c = hf64_case();
    std::vector<PIXEL_YC> pixels(HD_PIXELS);
    std::vector<uint8_t> taking_part(HD_PIXELS);
    for (auto _ : state) {
        k.to_yc48(c.frame.data(), HD_PIXELS, pixels.data(), taking_part.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::DoNotOptimize(taking_part.data());
    }
}

void BM_hf64_from_yc48(benchmark::State& state, const HF64_KERNEL& k) {
    const HF64_CASE& c = hf64_case();
    std::vector<PIXEL_HF64> out(HD_PIXELS);
    for (auto _ : state) {
        k.from_yc48(c.pixels.data(), c.before.data(), c.taking_part.data(), c.frame.data(),
                    HD_PIXELS, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

const bool KERNELS_REGISTERED = [] {
    register_kernels("BM_hold_kernel", HOLD_KERNELS, BM_hold_kernel);
    register_kernels("BM_remap_kernel", REMAP_KERNELS, BM_remap_kernel);
    register_kernels("BM_count_kernel", COUNT_KERNELS, BM_count_kernel);
    register_kernels("BM_split_count_kernel", SPLIT_COUNT_KERNELS, BM_split_count_kernel);
    register_kernels("BM_code_hold_kernel", CODE_HOLD_KERNELS, BM_code_hold_kernel);
    register_kernels("BM_code_hold_footage", CODE_HOLD_KERNELS, BM_code_hold_footage);
    register_kernels("BM_code_hold_footage_uhd", CODE_HOLD_KERNELS, BM_code_hold_footage_uhd);
    register_kernels("BM_code_remap_kernel", CODE_REMAP_KERNELS, BM_code_remap_kernel);
    register_kernels("BM_rgba_to_yc48", RGBA8_KERNELS, BM_rgba_to_yc48);
    register_kernels("BM_rgba_from_yc48", RGBA8_KERNELS, BM_rgba_from_yc48);
    register_kernels("BM_hf64_to_yc48", HF64_KERNELS, BM_hf64_to_yc48);
    register_kernels("BM_hf64_from_yc48", HF64_KERNELS, BM_hf64_from_yc48);
    return true;
}();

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
// ---- The RGBA hosts' calls ---------------------------------------------------

// The cases an RGBA host can show: 8-bit colours, so not the hard one.
constexpr int RGBA_CASES[] = {REALISTIC, REALISTIC_UHD, FOOTAGE, FOOTAGE_UHD};

// A case's frames as an RGBA host hands them over, opaque, at most 8 of them,
// and those as the module's conversion gives them to the core.
struct RGBA_SEQUENCE {
    std::vector<std::vector<PIXEL_RGBA>> frames;
    CASE converted;
    int width;
    int height;
};

const RGBA_SEQUENCE& rgba_sequence(int64_t id) {
    static std::map<int64_t, RGBA_SEQUENCE> made;
    const auto found = made.find(id);
    if (found != made.end()) return found->second;
    const CASE& c = case_by_id(id);
    const bool uhd = id == REALISTIC_UHD || id == FOOTAGE_UHD;
    RGBA_SEQUENCE s = {{}, {{}, DEFAULT_SETTINGS}, uhd ? 3840 : HD_WIDTH, uhd ? 2160 : HD_HEIGHT};
    std::vector<uint8_t> taking_part(size_t(c.pixels()));
    for (size_t k = 0; k < std::min<size_t>(c.frames.size(), 8); ++k) {
        s.frames.push_back(rgba_frame(c.frames[k]));
        s.converted.frames.emplace_back(size_t(c.pixels()));
        rgba_to_yc48(s.frames.back().data(), c.pixels(), s.converted.frames.back().data(),
                     taking_part.data());
    }
    return made.emplace(id, std::move(s)).first->second;
}

// The successor host's side of a call: it copies the object's image in and
// out, and the time of those copies is taken apart from the module's own.
struct HOST_SIDE {
    const standin::PIXEL_RGBA* source;
    std::vector<standin::PIXEL_RGBA> image;
    double copies_ms;
};
HOST_SIDE host;

void host_get_image_data(standin::PIXEL_RGBA* buffer) {
    timed_copy(buffer, host.source, host.image.size() * sizeof(standin::PIXEL_RGBA),
               &host.copies_ms);
}

void host_set_image_data(const standin::PIXEL_RGBA* buffer, int, int) {
    timed_copy(host.image.data(), buffer, host.image.size() * sizeof(standin::PIXEL_RGBA),
               &host.copies_ms);
}

// Through the module's table as the host calls it, its check item set as
// the host sets it: the image fetched, converted to the core's scale,
// filtered, converted back and set. The counter host_copies_ms is the host's
// two copies' share of a call. Arguments: {CASE_ID, time axis off | on}.
void BM_successor_call(benchmark::State& state) {
    const RGBA_SEQUENCE& s = rgba_sequence(state.range(0));
    if (s.frames.empty()) return state.SkipWithError(NO_FOOTAGE);
    const standin::TABLE* table = GetFilterPluginTable();
    standin::find_items(*table).checks.at(0)->value = int(state.range(1));
    const standin::SCENE_INFO scene = {s.width, s.height, 30, 1, 48000};
    standin::OBJECT_INFO object = {};
    object.width = s.width;
    object.height = s.height;
    object.effect_id = 1;
    standin::PROC_VIDEO video = {&scene, &object, host_get_image_data, host_set_image_data, {}};
    host.image.resize(s.frames[0].size());
    int32_t frame = 0;
    const auto call = [&] {
        host.source = reinterpret_cast<const standin::PIXEL_RGBA*>(
            s.frames[size_t(frame) % s.frames.size()].data());
        object.frame = frame++;
        return table->func_proc_video(&video);
    };
    // A first frame outside the timed loop grows the drawn copy's context to
    // this size, which the benchmarks of other sizes run in turn left it at.
    if (!call()) state.SkipWithError("the call failed");
    host.copies_ms = 0;
    for (auto _ : state) {
        if (!call()) state.SkipWithError("the call failed");
        benchmark::DoNotOptimize(host.image.data());
    }
    state.counters["host_copies_ms"] =
        benchmark::Counter(host.copies_ms, benchmark::Counter::kAvgIterations);
}

// The core alone on the same frames' pixels, converted beforehand, as the
// module hands them over: opaque, so with no mask. Arguments as above.
void BM_successor_core(benchmark::State& state) {
    const RGBA_SEQUENCE& s = rgba_sequence(state.range(0));
    if (s.frames.empty()) return state.SkipWithError(NO_FOOTAGE);
    REDUCE_SETTINGS settings = DEFAULT_SETTINGS;
    settings.time_axis = state.range(1);
    run_product(state, s.converted, settings);
}

void rgba_cases_and_time_axis(benchmark::internal::Benchmark* b) {
    for (const int id : RGBA_CASES)
        for (const int time_axis : {0, 1})
            b->Args({id, time_axis});
}

BENCHMARK(BM_successor_call)
    ->Apply(rgba_cases_and_time_axis)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_successor_core)->Apply(rgba_cases_and_time_axis)->Unit(benchmark::kMillisecond);

// The frei0r module's call on the same opaque frames, as ffmpeg and MLT make
// it: the conversion to the core's scale, the core, the conversion back, from
// the host's frame into a buffer of its own. Frames come 40 ms apart, so that
// with the time axis on each is held against the one before. Arguments as
// above.
void BM_frei0r_update(benchmark::State& state) {
    const RGBA_SEQUENCE& s = rgba_sequence(state.range(0));
    if (s.frames.empty()) return state.SkipWithError(NO_FOOTAGE);
    f0r_instance_t instance = f0r_construct(unsigned(s.width), unsigned(s.height));
    double time_axis = double(state.range(1));
    f0r_set_param_value(instance, &time_axis, SETTING_TIME_AXIS);
    std::vector<uint32_t> out(s.frames[0].size());
    int64_t frame = 0;
    const auto update = [&] {
        const auto* in =
            reinterpret_cast<const uint32_t*>(s.frames[size_t(frame) % s.frames.size()].data());
        f0r_update(instance, double(frame) * 40, in, out.data());
        ++frame;
    };
    update();  // outside the timed loop: the instance's first frame grows its context
    for (auto _ : state) {
        update();
        benchmark::DoNotOptimize(out.data());
    }
    f0r_destruct(instance);
}

BENCHMARK(BM_frei0r_update)
    ->Apply(rgba_cases_and_time_axis)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

const char* const CASE_NAMES[CASE_COUNT] = {"realistic 1920x1080", "hard 1920x1080",
                                            "realistic 3840x2160", "footage 1920x1080",
                                            "footage 3840x2160"};
const double MEGAPIXELS[CASE_COUNT] = {HD_PIXELS / 1e6, HD_PIXELS / 1e6, UHD_PIXELS / 1e6,
                                       HD_PIXELS / 1e6, UHD_PIXELS / 1e6};

// Keeps each benchmark's best time per frame over the repetitions, the least
// disturbed by whatever else the machine runs, and the counters of that run,
// for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}  // plain text, for logs and docs/benchmarks.md
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const double time = run.GetAdjustedRealTime();
            const auto [it, fresh] = best_.emplace(run.benchmark_name(), BEST{time, run.counters});
            if (!fresh && time < it->second.ms) it->second = {time, run.counters};
        }
    }
    void print_summary() const {
        for (int f = 0; f < CASE_COUNT; ++f) {
            const double literal = find("BM_literal_reference/%d", f);
            const double off = find("BM_product/%d/0", f);
            const double on = find("BM_product/%d/1", f);
            const double plain = find("BM_plain_remap/%d", f);
            if (std::isnan(off)) continue;
            std::printf(
                "%s, best ms per frame: check off %.2f, check on %.2f, plain remap %.2f "
                "(per megapixel %.3f, %.3f, %.3f)\n"
                "  product / plain remap: check off %.2f, check on %.2f\n",
                CASE_NAMES[f], off, on, plain, off / MEGAPIXELS[f], on / MEGAPIXELS[f],
                plain / MEGAPIXELS[f], off / plain, on / plain);
            if (!std::isnan(literal))
                std::printf("  literal %.1f ms; literal / product (check off) = %.1f\n", literal,
                            literal / off);
        }
        print_threads_summary();
        print_measures();
        print_planar_summary();
        print_core_kernels();
        print_rgba_kernels();
        std::printf("  the core on its pixels with their mask (check on): %.2f ms\n",
                    best("BM_product_masked"));
        print_rgba_hosts();
    }

  private:
    // Each of the core's kernels that this processor runs, by family.
    void print_core_kernels() const {
        std::printf(
            "The core's kernels on a realistic 1920x1080 frame, and the code frames' hold on "
            "footage at 1920x1080 and 3840x2160, best ms per frame:\n");
        print_kernels("BM_hold_kernel", HOLD_KERNELS);
        print_kernels("BM_remap_kernel", REMAP_KERNELS);
        print_kernels("BM_count_kernel", COUNT_KERNELS);
        print_kernels("BM_split_count_kernel", SPLIT_COUNT_KERNELS);
        print_kernels("BM_code_hold_kernel", CODE_HOLD_KERNELS);
        print_kernels("BM_code_hold_footage", CODE_HOLD_KERNELS);
        print_kernels("BM_code_hold_footage_uhd", CODE_HOLD_KERNELS);
        print_kernels("BM_code_remap_kernel", CODE_REMAP_KERNELS);
    }
    // Those of one family that ran, on a line; none, no line.
    template <class KERNEL, size_t N>
    void print_kernels(const char* family, const KERNEL (&table)[N]) const {
        std::string line;
        for (const KERNEL& k : table) {
            const double ms = best(std::string(family) + "/" + kernel_kind_name(k.kind));
            if (std::isnan(ms)) continue;
            char figure[32];
            std::snprintf(figure, sizeof figure, " %s %.2f", kernel_kind_name(k.kind), ms);
            line += figure;
        }
        if (!line.empty()) std::printf("  %-24s%s\n", family, line.c_str());
    }

    // Each kernel's conversions, and the one the modules take against SSE2 and the core.
    void print_rgba_kernels() const {
        std::printf("RGBA 1920x1080 frame, best ms per frame to YC48 and back, by kernel:\n");
        double to = NAN, from = NAN;
        for (const RGBA8_KERNEL& k : RGBA8_KERNELS) {
            if (!processor_runs(k.kind)) continue;
            const std::string name = kernel_kind_name(k.kind);
            to = best("BM_rgba_to_yc48/" + name), from = best("BM_rgba_from_yc48/" + name);
            std::printf("  %-6s to YC48 %.2f, back %.2f, both %.2f\n", name.c_str(), to, from,
                        to + from);
        }
        const double sse2_to = best("BM_rgba_to_yc48/sse2");
        const double sse2_from = best("BM_rgba_from_yc48/sse2");
        std::printf("  SSE2 / the chosen kernel: to YC48 %.2fx, back %.2fx, both %.2fx\n",
                    sse2_to / to, sse2_from / from, (sse2_to + sse2_from) / (to + from));
        std::printf(
            "  the chosen kernel's both conversions / product (realistic, check on) = %.2f\n",
            (to + from) / find("BM_product/%d/1", REALISTIC));
    }

    struct BEST {
        double ms;
        benchmark::UserCounters counters;
    };

    // ms per frame on each thread count, in brackets the speed-up over one
    // thread of the pool, and at one thread the cost in plain passes on one
    // thread; beside them the core with no executor, and the 8-thread
    // speed-up against the lesser of 4 and 0.8 times the plain pass's.
    void print_threads_summary() const {
        for (int f = 0; f < CASE_COUNT; ++f) {
            if (std::isnan(find("BM_plain_remap/%d", f))) continue;
            std::printf("%s in bands, best ms per frame (speed-up over 1 thread):\n",
                        CASE_NAMES[f]);
            const auto ms_on = [&](const char* pattern, int threads, int time_axis) {
                char name[64];
                std::snprintf(name, sizeof name, pattern, f, threads, time_axis);
                return best(name);
            };
            const char* plain = "BM_plain_remap_threads/%d/%d/real_time";
            const double plain_one = ms_on(plain, 1, 0);
            const double plain_gain = plain_one / ms_on(plain, 8, 0);
            const auto row = [&](const char* what, const char* pattern, int time_axis) {
                std::printf("  %-10s", what);
                for (const int threads : THREAD_COUNTS)
                    std::printf("  %d: %7.2f (%.2fx)", threads, ms_on(pattern, threads, time_axis),
                                ms_on(pattern, 1, time_axis) / ms_on(pattern, threads, time_axis));
                const double gain = ms_on(pattern, 1, time_axis) / ms_on(pattern, 8, time_axis);
                std::printf("  | 1 thread = %.2f plain passes; 8 threads: %.2fx, target %.2fx\n",
                            ms_on(pattern, 1, time_axis) / plain_one, gain,
                            std::min(4.0, 0.8 * plain_gain));
            };
            row("check off", "BM_product_threads/%d/%d/%d/real_time", 0);
            row("check on", "BM_product_threads/%d/%d/%d/real_time", 1);
            row("plain", plain, 0);
            for (const int threads : THREAD_COUNTS) {
                const auto figure = [&](const char* what, const char* pass, double ms) {
                    std::printf("figure|%s|%s|%s|%d|%.3f\n", what, CASE_NAMES[f], pass, threads,
                                ms);
                };
                figure("core", "check off",
                       ms_on("BM_product_threads/%d/%d/%d/real_time", threads, 0));
                figure("core", "check on",
                       ms_on("BM_product_threads/%d/%d/%d/real_time", threads, 1));
                figure("plain remap, bands", "plain", ms_on(plain, threads, 0));
            }
            std::printf("figure|plain remap, 1 thread|%s|plain|1|%.3f\n", CASE_NAMES[f],
                        find("BM_plain_remap/%d", f));
            std::printf("  no executor: check off %.2f, check on %.2f; plain remap %.2f\n",
                        find("BM_product/%d/0", f), find("BM_product/%d/1", f),
                        find("BM_plain_remap/%d", f));
        }
    }

    // What each case's frames are to the core, and the plain count beside
    // the plain remap: the count is where footage's repeated values cost.
    void print_measures() const {
        std::printf(
            "what the frames are to the core (mean over frames, time axis on):\n"
            "  %-20s %17s %17s %6s %8s %9s %9s %11s %11s\n",
            "case", "values y/cb/cr", "merged y/cb/cr", "held", "changed", "repeat 1", "repeat 4",
            "plain count", "plain remap");
        for (int f = 0; f < CASE_COUNT; ++f) {
            const auto found =
                best_.find("BM_case_measures/" + std::to_string(f) + "/iterations:1/repeats:1");
            if (found == best_.end()) continue;
            const auto counter = [&](const char* name) {
                const auto c = found->second.counters.find(name);
                return c == found->second.counters.end() ? NAN : double(c->second);
            };
            std::printf(
                "  %-20s %5.0f/%5.0f/%5.0f %5.0f/%5.0f/%5.0f %5.1f%% %7.1f%% %8.1f%% %8.1f%% "
                "%8.2f ms %8.2f ms\n",
                CASE_NAMES[f], counter("values_y"), counter("values_cb"), counter("values_cr"),
                counter("merged_y"), counter("merged_cb"), counter("merged_cr"),
                100 * counter("held"), 100 * counter("changed"), 100 * counter("repeat_1"),
                100 * counter("repeat_4"), find("BM_plain_count/%d", f),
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

    // The successor's call, its own work (the host's copies taken out) and
    // the core alone on its pixels, and the frei0r module's call, in ms and
    // in plain passes on one thread; then the same as lines "figure|front
    // end|frames|pass|threads|ms" for bench/thread_table.sh, the threads
    // being VARNEL_THREADS, which the modules' pools take.
    void print_rgba_hosts() const {
        const char* threads = std::getenv("VARNEL_THREADS");
        for (const int f : RGBA_CASES) {
            const double plain = find("BM_plain_remap/%d", f);
            for (const int time_axis : {0, 1}) {
                char suffix[32];
                std::snprintf(suffix, sizeof suffix, "/%d/%d", f, time_axis);
                const double call = best(std::string("BM_successor_call") + suffix + "/real_time");
                if (std::isnan(call)) continue;
                const double own =
                    call - counter_of(std::string("BM_successor_call") + suffix + "/real_time",
                                      "host_copies_ms");
                const double core = best(std::string("BM_successor_core") + suffix);
                const double frei0r = best(std::string("BM_frei0r_update") + suffix + "/real_time");
                const char* pass = time_axis ? "check on" : "check off";
                std::printf(
                    "%s RGBA, %s, VARNEL_THREADS=%s, best ms per frame: successor's whole call "
                    "%.2f, its own work (the host's copies out) %.2f, the core alone %.2f; "
                    "frei0r call %.2f\n"
                    "  in plain passes: own work %.2f, core %.2f, frei0r %.2f\n",
                    CASE_NAMES[f], pass, threads ? threads : "unset", call, own, core, frei0r,
                    own / plain, core / plain, frei0r / plain);
                const char* label = threads ? threads : "unset";
                std::printf("figure|successor's own work|%s|%s|%s|%.3f\n", CASE_NAMES[f], pass,
                            label, own);
                std::printf("figure|frei0r call|%s|%s|%s|%.3f\n", CASE_NAMES[f], pass, label,
                            frei0r);
                std::printf("figure|core, 1 thread|%s|%s|%s|%.3f\n", CASE_NAMES[f], pass, label,
                            core);
            }
            std::printf("figure|plain remap, 1 thread|%s|plain|%s|%.3f\n", CASE_NAMES[f],
                        threads ? threads : "unset", plain);
        }
    }

    double best(const std::string& name) const {
        const auto it = best_.find(name);
        return it == best_.end() ? NAN : it->second.ms;
    }
    double counter_of(const std::string& name, const char* counter) const {
        const auto it = best_.find(name);
        if (it == best_.end()) return NAN;
        const auto c = it->second.counters.find(counter);
        return c == it->second.counters.end() ? NAN : double(c->second);
    }
    double find(const char* pattern, int frame) const {
        char name[64];
        std::snprintf(name, sizeof name, pattern, frame);
        return best(name);
    }
    std::map<std::string, BEST> best_;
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
