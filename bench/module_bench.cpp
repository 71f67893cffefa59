#include "bench/module_bench.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_cases.h"
#include "tests/reference/literal_time_axis.h"

namespace bench {

namespace {

using varnel::PIXEL_RGBA;

// Every pass over a sequence is timed this many times, the passes of a round
// in turn, and the best round counts: the least disturbed by whatever else
// the machine runs.
constexpr int ROUNDS = 3;
// The literal reference takes the better part of a second a frame, so it
// filters only the first frames of a sequence, in fewer rounds.
constexpr int LITERAL_ROUNDS = 2;

struct SEQUENCE {
    const char* name;
    int width;
    int height;
    REDUCE_SETTINGS settings;
    std::vector<std::vector<PIXEL_YC>> frames;  // what the core filters; none without footage
    // For an RGBA host, the frames it hands over; `frames` are then their
    // images on the core's scale.
    std::vector<std::vector<PIXEL_RGBA>> rgba_frames;
    // The same for a host that keeps them in half floats: each code c as
    // c / 255, as such a host holds an 8-bit source.
    std::vector<std::vector<varnel::PIXEL_HF64>> hf64_frames;
    int literal_frames;  // the literal reference times frames 1 to this; 0: none
    int32_t pixels() const { return width * height; }
    bool in_rgba() const { return !rgba_frames.empty(); }
};

// Slow footage: the scene moving two pixels a frame under fresh noise.
SEQUENCE realistic_sequence(int width, int height, int frames, int literal_frames) {
    SEQUENCE s = {"realistic", width, height, REALISTIC_SETTINGS, {}, {}, {}, literal_frames};
    for (int k = 0; k < frames; ++k)
        s.frames.push_back(realistic_frame(width, height, unsigned(k + 1), 2 * k));
    return s;
}

// Camera footage in order; with no frames when bench/footage.sh's files are
// not to be had.
SEQUENCE footage_sequence(int width, int height, int frames) {
    return {"footage", width, height, REALISTIC_SETTINGS, footage_frames(width, height, frames),
            {},        {},    0};
}

SEQUENCE hard_sequence(int width, int height, int frames, int literal_frames) {
    SEQUENCE s = {"hard", width, height, HARD_SETTINGS, {}, {}, {}, literal_frames};
    for (int k = 0; k < frames; ++k)
        s.frames.push_back(hard_frame(width * height, unsigned(k + 1)));
    return s;
}

std::vector<varnel::PIXEL_HF64> hf64_frame(const std::vector<PIXEL_RGBA>& rgba) {
    std::vector<varnel::PIXEL_HF64> hf64(rgba.size());
    const auto half = [](uint8_t code) { return varnel::half_from_float(code / 255.0f); };
    std::transform(rgba.begin(), rgba.end(), hf64.begin(), [&](PIXEL_RGBA p) {
        return varnel::PIXEL_HF64{half(p.r), half(p.g), half(p.b), half(p.a)};
    });
    return hf64;
}

// The sequence as an RGBA host shows it (and, with_hf64, as a host that
// keeps half floats), and what its module's core gets.
SEQUENCE in_rgba(SEQUENCE s, bool with_hf64) {
    std::vector<uint8_t> taking_part(size_t(s.pixels()));
    for (std::vector<PIXEL_YC>& frame : s.frames) {
        s.rgba_frames.push_back(rgba_frame(frame));
        if (with_hf64) s.hf64_frames.push_back(hf64_frame(s.rgba_frames.back()));
        varnel::rgba_to_yc48(s.rgba_frames.back().data(), s.pixels(), frame.data(),
                             taking_part.data());
    }
    return s;
}

class TIMER {
  public:
    TIMER() { QueryPerformanceFrequency(&frequency_); }
    double now_ms() const {
        LARGE_INTEGER t;
        QueryPerformanceCounter(&t);
        return double(t.QuadPart) * 1000.0 / double(frequency_.QuadPart);
    }

  private:
    LARGE_INTEGER frequency_;
};

// The conversions come after the calls: only RGBA sequences have them, and
// the half-float calls last, only when the host offers them.
enum PASS {
    PLAIN_REMAP,
    CHECK_OFF,
    CHECK_ON,
    CONVERSIONS,
    HF64_CHECK_OFF,
    HF64_CHECK_ON,
    PASS_COUNT
};

int pass_count(const SEQUENCE& s) {
    return !s.hf64_frames.empty() ? PASS_COUNT : s.in_rgba() ? HF64_CHECK_OFF : CONVERSIONS;
}

struct BENCH {
    MODULE_DRIVER* yc48_module;  // the one of the two that the host has
    RGBA_MODULE_DRIVER* rgba_module;
    RUN_LABEL label;
    TIMER timer;
    std::unique_ptr<PLAIN_TABLES> plain_tables;
    std::vector<PIXEL_YC> work;  // the host's image area
    std::vector<PIXEL_RGBA> rgba_work;
    std::vector<uint8_t> taking_part;
};

// Puts frame k where the pass finds it, outside the timing. An RGBA module
// fetches the frame from the host in the call itself.
void load_frame(BENCH& b, const SEQUENCE& s, int k, PASS pass) {
    if (pass == CONVERSIONS) {
        b.rgba_work = s.rgba_frames[size_t(k)];
        b.work.resize(size_t(s.pixels()));
        b.taking_part.resize(size_t(s.pixels()));
    } else if (pass == PLAIN_REMAP || !s.in_rgba()) {
        b.work = s.frames[size_t(k)];
    }
}

// What an RGBA module adds around the core: the frame to the core's scale
// with its mask, and back in place, as the module does it.
void convert_and_back(BENCH& b, int32_t n) {
    varnel::rgba_to_yc48(b.rgba_work.data(), n, b.work.data(), b.taking_part.data());
    varnel::rgba_from_yc48(b.work.data(), b.rgba_work.data(), n, b.rgba_work.data());
}

// False when the module failed.
bool run_pass_on_frame(BENCH& b, const SEQUENCE& s, int k, PASS pass,
                       const REDUCE_SETTINGS& settings) {
    if (pass == PLAIN_REMAP) {
        plain_remap(b.work.data(), s.pixels(), *b.plain_tables);
    } else if (pass == CONVERSIONS) {
        convert_and_back(b, s.pixels());
    } else if (pass == HF64_CHECK_OFF || pass == HF64_CHECK_ON) {
        return b.rgba_module->filter_hf64(s.hf64_frames[size_t(k)].data(), s.width, s.height,
                                          settings, k);
    } else if (s.in_rgba()) {
        return b.rgba_module->filter(s.rgba_frames[size_t(k)].data(), s.width, s.height, settings,
                                     k);
    } else {
        return b.yc48_module->filter(b.work.data(), s.width, s.height, settings, k);
    }
    return true;
}

double host_copies_ms(const BENCH& b) {
    return b.rgba_module ? b.rgba_module->host_copies_ms() : 0;
}

struct PASS_MS {
    double calls;  // negative when the module failed
    double host_copies;
};

// One pass over the whole sequence in order, frame numbers from 0. The first
// frame has none before it to hold against and is not timed. Returns the
// milliseconds of the calls and of the host's copies within them.
PASS_MS time_pass(BENCH& b, const SEQUENCE& s, PASS pass) {
    REDUCE_SETTINGS settings = s.settings;
    settings.time_axis = pass == CHECK_ON || pass == HF64_CHECK_ON;
    PASS_MS total = {0, 0};
    for (int k = 0; k < int(s.frames.size()); ++k) {
        load_frame(b, s, k, pass);
        const double copies_before = host_copies_ms(b);
        const double start = b.timer.now_ms();
        if (!run_pass_on_frame(b, s, k, pass, settings)) return {-1, 0};
        if (k > 0) {
            total.calls += b.timer.now_ms() - start;
            total.host_copies += host_copies_ms(b) - copies_before;
        }
    }
    return total;
}

// The literal reference with the time axis on, over the sequence's first
// frames in order as the module runs with the check on, the first untimed.
double time_literal(BENCH& b, const SEQUENCE& s) {
    LITERAL_HISTORY history;
    double total = 0;
    for (int k = 0; k <= s.literal_frames; ++k) {
        b.work = s.frames[size_t(k)];
        const double start = b.timer.now_ms();
        literal_filter_frame(b.work.data(), s.pixels(), s.settings, k, &history);
        if (k > 0) total += b.timer.now_ms() - start;
    }
    return total;
}

struct BEST_MS {
    double pass[PASS_COUNT];
    double own[PASS_COUNT];  // the calls without the host's copies
    double literal;
};

// Best ms per frame of each pass; false when the module failed a call.
bool time_sequence(BENCH& b, const SEQUENCE& s, BEST_MS* best) {
    const double frames = double(s.frames.size() - 1);
    const int passes = pass_count(s);
    std::fill(best->pass, best->pass + PASS_COUNT, 1e300);
    std::fill(best->own, best->own + PASS_COUNT, 1e300);
    for (int round = 0; round < ROUNDS; ++round) {
        for (int p = 0; p < passes; ++p) {
            const PASS pass = PASS((p + round) % passes);  // each pass leads a round in turn
            const PASS_MS ms = time_pass(b, s, pass);
            if (ms.calls < 0) return false;
            best->pass[pass] = std::min(best->pass[pass], ms.calls / frames);
            best->own[pass] = std::min(best->own[pass], (ms.calls - ms.host_copies) / frames);
        }
    }
    best->literal = 1e300;
    const bool with_literal = b.label.with_literal && s.literal_frames > 0;
    for (int round = 0; with_literal && round < LITERAL_ROUNDS; ++round)
        best->literal = std::min(best->literal, time_literal(b, s) / s.literal_frames);
    return true;
}

// The lines bench/thread_table.sh collates: the module's passes, its own
// work when the host copies the image, and the plain pass of the same
// frames on one thread.
void report_figures(const char* module_name, const BENCH& b, const SEQUENCE& s,
                    const BEST_MS& best) {
    const auto figure = [&](const char* what, const char* pass, double ms) {
        std::printf("figure|%s|%s %dx%d|%s|%s|%.3f\n", what, s.name, s.width, s.height, pass,
                    b.label.threads, ms);
    };
    const std::string module(module_name);
    figure((module + (s.in_rgba() ? " call" : "")).c_str(), "check off", best.pass[CHECK_OFF]);
    figure((module + (s.in_rgba() ? " call" : "")).c_str(), "check on", best.pass[CHECK_ON]);
    if (s.in_rgba()) {
        figure((module + " own work").c_str(), "check off", best.own[CHECK_OFF]);
        figure((module + " own work").c_str(), "check on", best.own[CHECK_ON]);
    }
    if (!s.hf64_frames.empty()) {
        figure((module + " own work in half floats").c_str(), "check off",
               best.own[HF64_CHECK_OFF]);
        figure((module + " own work in half floats").c_str(), "check on", best.own[HF64_CHECK_ON]);
    }
    figure("plain remap, 1 thread", "plain", best.pass[PLAIN_REMAP]);
}

void report(const char* module_name, const BENCH& b, const SEQUENCE& s, const BEST_MS& best) {
    const double plain = best.pass[PLAIN_REMAP], off = best.pass[CHECK_OFF],
                 on = best.pass[CHECK_ON], conversions = best.pass[CONVERSIONS];
    const double megapixels = s.pixels() / 1e6;
    std::printf(
        "%s on %s threads, %s %dx%d%s, %d frames in order (the first untimed), best of %d "
        "rounds, ms per frame:\n"
        "  check off %.2f, check on %.2f, plain remap %.2f (per megapixel %.3f, %.3f, %.3f)\n"
        "  module / plain remap: check off %.2f, check on %.2f\n",
        module_name, b.label.threads, s.name, s.width, s.height, s.in_rgba() ? " in RGBA" : "",
        int(s.frames.size()), ROUNDS, off, on, plain, off / megapixels, on / megapixels,
        plain / megapixels, off / plain, on / plain);
    if (s.in_rgba())
        std::printf(
            "  conversions to YC48 and back %.2f; conversions / plain remap %.2f\n"
            "  (module - conversions) / plain remap: check off %.2f, check on %.2f\n",
            conversions, conversions / plain, (off - conversions) / plain,
            (on - conversions) / plain);
    if (s.in_rgba())
        std::printf(
            "  its own work (the host's two copies out) %.2f, %.2f; in plain passes: check off "
            "%.2f, check on %.2f\n",
            best.own[CHECK_OFF], best.own[CHECK_ON], best.own[CHECK_OFF] / plain,
            best.own[CHECK_ON] / plain);
    if (!s.hf64_frames.empty())
        std::printf(
            "  in half floats: calls %.2f, %.2f; own work %.2f, %.2f; own work / the 8-bit "
            "calls' own work: check off %.2f, check on %.2f\n",
            best.pass[HF64_CHECK_OFF], best.pass[HF64_CHECK_ON], best.own[HF64_CHECK_OFF],
            best.own[HF64_CHECK_ON], best.own[HF64_CHECK_OFF] / best.own[CHECK_OFF],
            best.own[HF64_CHECK_ON] / best.own[CHECK_ON]);
    if (b.label.with_literal && s.literal_frames > 0)
        std::printf(
            "  literal reference (check on, frames 1 to %d, best of %d) %.1f; "
            "literal / module (check on) = %.1f\n",
            s.literal_frames, LITERAL_ROUNDS, best.literal, best.literal / on);
    std::fflush(stdout);
}

using MAKE_SEQUENCE = SEQUENCE (*)();

// One sequence in memory at a time: a 32-bit process has 2 GiB.
int run_cases(const char* module_name, BENCH& b, const std::vector<MAKE_SEQUENCE>& cases) {
    fill_plain_tables(b.plain_tables.get());
    for (const MAKE_SEQUENCE make : cases) {
        // An RGBA module is handed the sequence as its host shows it.
        const SEQUENCE s = b.rgba_module ? in_rgba(make(), b.rgba_module->offers_hf64()) : make();
        if (s.frames.empty()) {
            std::printf("%s: no %s %dx%d frames (VARNEL_BENCH_FOOTAGE unset, or no files)\n",
                        module_name, s.name, s.width, s.height);
            continue;
        }
        BEST_MS best;
        if (!time_sequence(b, s, &best)) {
            std::fprintf(stderr, "%s failed a call on the %s %dx%d sequence\n", module_name, s.name,
                         s.width, s.height);
            return 1;
        }
        report(module_name, b, s, best);
        report_figures(module_name, b, s, best);
    }
    return 0;
}

}  // namespace

int run_module_bench(const char* module_name, MODULE_DRIVER& module, const RUN_LABEL& label) {
    BENCH b = {&module, nullptr, label, TIMER(), std::make_unique<PLAIN_TABLES>(), {}, {}, {}};
    return run_cases(module_name, b,
                     {
                         [] { return realistic_sequence(1920, 1080, 32, 3); },
                         [] { return hard_sequence(1920, 1080, 8, 2); },
                         [] { return realistic_sequence(3840, 2160, 8, 0); },
                         [] { return footage_sequence(1920, 1080, 32); },
                         [] { return footage_sequence(3840, 2160, 8); },
                     });
}

// RGBA carries 8-bit colours, so there is no hard case of random 16-bit values.
int run_module_bench(const char* module_name, RGBA_MODULE_DRIVER& module, const RUN_LABEL& label) {
    BENCH b = {nullptr, &module, label, TIMER(), std::make_unique<PLAIN_TABLES>(), {}, {}, {}};
    return run_cases(module_name, b,
                     {
                         [] { return realistic_sequence(1920, 1080, 32, 3); },
                         [] { return realistic_sequence(3840, 2160, 8, 0); },
                         [] { return footage_sequence(1920, 1080, 32); },
                         [] { return footage_sequence(3840, 2160, 8); },
                     });
}

}  // namespace bench
