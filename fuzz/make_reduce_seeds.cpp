// Writes the differential fuzzer's seeds into the directory given: short runs
// after the differential and mask tests' cases, a frame of each shape of
// values under settings in and out of the hosts' ranges, frames that follow
// one another with jumps in their numbers and sizes, each threshold as it may
// come, and masks, over the band counts and executors in turn.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/reduce_case.h"
#include "reduce/reduce.h"

namespace {

using namespace varnel;
using namespace varnel::fuzz;

using RNG = std::mt19937;
using PALETTE = std::vector<int16_t>;

int32_t uniform(RNG& rng, int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
}

int16_t kept_to_16_bits(int32_t v) {
    return int16_t(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
}

// The band counts the differential test runs in, and the size's choice.
constexpr int BAND_COUNTS[] = {0, 1, 2, 3, 7, 64};

class SEEDS {
  public:
    explicit SEEDS(std::string directory) : directory_(std::move(directory)) {}

    // A new run, its bands and executor the next in turn.
    OUTPUT_BYTES run() {
        OUTPUT_BYTES out;
        out.u8(BAND_COUNTS[runs_ % std::size(BAND_COUNTS)]);
        out.u8(runs_ % EXECUTOR_COUNT);
        out.u8(runs_ / EXECUTOR_COUNT % 2);  // three runs with tables of their own, three lent
        ++runs_;
        return out;
    }

    bool write(const std::string& name, const OUTPUT_BYTES& run) {
        const std::string path = directory_ + "/" + name;
        std::ofstream file(path, std::ios::binary);
        file << run.bytes();
        if (file) return true;
        std::fprintf(stderr, "varnel_reduce_seeds: cannot write %s\n", path.c_str());
        return false;
    }

  private:
    std::string directory_;
    int runs_ = 0;
};

// A frame's flags byte, then the number, settings and size the flags call
// for; a size up to MAX_PIXELS is the frame's number of pixels.
void header(OUTPUT_BYTES& out, const FRAME_FLAGS& flags, int32_t number,
            const REDUCE_SETTINGS& settings, int size) {
    out.u8(flags_byte(flags));
    if (flags.step == NUMBER_STEP::ANY) out.i32(number);
    if (flags.new_settings) {
        for (const int v :
             {settings.threshold_y, settings.threshold_cb, settings.threshold_cr, settings.ratio}) {
            if (!out.setting(v)) {
                std::fprintf(stderr, "varnel_reduce_seeds: no form gives the setting %d\n", v);
                std::exit(1);
            }
        }
    }
    if (flags.new_size) out.u16(size);
}

// Palettes of the three components, then each pixel's indexes into them,
// drawn with weights falling by rank when `skewed`: a few values hold most
// pixels, the rest thin out.
void palettes(OUTPUT_BYTES& out, RNG& rng, const PALETTE (&components)[3], int32_t n, bool skewed) {
    std::vector<std::discrete_distribution<int>> ranks;
    for (const PALETTE& palette : components) {
        out.u8(int(palette.size()) - 1);
        for (const int16_t v : palette)
            out.u16(uint16_t(v));
        std::vector<double> weights;
        for (size_t r = 0; r < palette.size(); ++r)
            weights.push_back(skewed ? 1.0 / ((r + 1.0) * std::sqrt(r + 1.0)) : 1.0);
        ranks.emplace_back(weights.begin(), weights.end());
    }
    out.u16(n - 1);  // a pattern as long as the frame
    for (int32_t i = 0; i < n; ++i) {
        const int y = ranks[0](rng);
        const int cb = ranks[1](rng);
        out.u16(y | cb << 5 | ranks[2](rng) << 10);
    }
}

void raw(OUTPUT_BYTES& out, RNG& rng, int32_t n) {
    for (int32_t i = 0; i < 3 * n; ++i)
        out.u16(uniform(rng, 0, 0xFFFF));
}

// About a third of the pixels moved a little, as the differential test's
// frames that follow one another.
void edits(OUTPUT_BYTES& out, RNG& rng, int32_t n) {
    const int count = std::min(255, n / 3);
    out.u8(count);
    for (int e = 0; e < count; ++e) {
        out.u16(uniform(rng, 0, n - 1));
        for (int c = 0; c < 3; ++c)
            out.u8(uniform(rng, -40, 40));
    }
}

// Each pixel takes part with the probability `share`.
void mask(OUTPUT_BYTES& out, RNG& rng, int32_t n, double share) {
    std::bernoulli_distribution taking(share);
    for (int32_t i = 0; i < n; i += 8) {
        int bits = 0;
        for (int b = 0; b < 8; ++b)
            bits |= taking(rng) << b;
        out.u8(bits);
    }
}

// `count` values (up to PALETTE_SIZE) within `spread` of `centre`.
PALETTE around(RNG& rng, int centre, int spread, int count) {
    PALETTE palette(static_cast<size_t>(count));
    for (int16_t& v : palette)
        v = kept_to_16_bits(centre + uniform(rng, -spread, spread));
    return palette;
}

// A frame of a run: how its number follows, its size, whether the time axis
// holds it, and the share of its pixels that take part (below 0: no mask).
struct FRAME_SPEC {
    NUMBER_STEP step;
    int32_t number;  // for NUMBER_STEP::ANY
    int32_t n;
    bool time_axis;
    double mask_share;
};

// The first frame drawn from `first`, each after it the one before with
// some pixels moved a little.
bool write_run(SEEDS& seeds, const std::string& name, const REDUCE_SETTINGS& settings,
               const PALETTE (&first)[3], bool skewed, const std::vector<FRAME_SPEC>& frames,
               RNG& rng) {
    OUTPUT_BYTES out = seeds.run();
    int32_t n = -1;
    for (size_t k = 0; k < frames.size(); ++k) {
        const FRAME_SPEC& f = frames[k];
        const FRAME_FLAGS flags = {f.time_axis, f.mask_share >= 0,
                                   k == 0,      f.n != n,
                                   f.step,      k == 0 ? CONTENT::PALETTES : CONTENT::EDITED_INPUT};
        header(out, flags, f.number, settings, f.n);
        n = f.n;
        if (k == 0) {
            palettes(out, rng, first, n, skewed);
        } else {
            edits(out, rng, n);
        }
        if (flags.masked) mask(out, rng, n, f.mask_share);
    }
    return seeds.write(name, out);
}

FRAME_SPEC next(int32_t n, bool time_axis = true, double mask_share = -1) {
    return {NUMBER_STEP::NEXT, 0, n, time_axis, mask_share};
}

FRAME_SPEC jump(int32_t number, int32_t n) {
    return {NUMBER_STEP::ANY, number, n, true, -1};
}

// A large frame of two values 100 apart, as populous as each other and more
// than the counting sort of the visiting order takes: the lower one must
// absorb the other.
bool crowded_ties(SEEDS& seeds) {
    OUTPUT_BYTES out = seeds.run();
    header(out, {false, false, true, true, NUMBER_STEP::NEXT, CONTENT::PALETTES}, 0,
           {300, 300, 300, 100, false}, LARGE_SIZES + 4);
    for (const int values : {2, 1, 2}) {
        out.u8(values - 1);
        for (int v = 0; v < values; ++v)
            out.u16(uint16_t(100 * v - 3000));
    }
    out.u16(1);  // a pattern of two pixels: the one value, then the other
    out.u16(0);
    out.u16(1 | 1 << 10);
    return seeds.write("frame-crowded-ties", out);
}

// One frame of each shape of values the differential test draws, under
// settings of its own.
bool single_frames(SEEDS& seeds, RNG& rng) {
    const PALETTE few = around(rng, uniform(rng, -30000, 30000), 300, 6);
    const PALETTE wide = around(rng, 0, 3000, PALETTE_SIZE);
    const PALETTE near_ends = {INT16_MIN,       INT16_MIN + 3, INT16_MIN + 200,
                               INT16_MAX - 250, INT16_MAX - 1, INT16_MAX};
    const PALETTE extremes = {INT16_MIN, INT16_MAX};
    const PALETTE one = {INT16_MAX};
    const struct {
        const char* name;
        PALETTE components[3];
        bool skewed;
        REDUCE_SETTINGS settings;
    } cases[] = {
        {"few", {few, few, few}, false, DEFAULT_SETTINGS},
        {"skewed", {wide, few, wide}, true, {300, 255, 1, 100, false}},
        {"smooth", {wide, wide, wide}, true, {255, 255, 255, 51, false}},
        {"near-ends", {near_ends, extremes, near_ends}, false, {300, 300, 300, 100, false}},
        // 65,535 apart is still too far for a threshold of 65,535.
        {"extremes-65535",
         {extremes, near_ends, extremes},
         false,
         {65535, 65535, 65535, 100, false}},
        {"extremes-65536",
         {extremes, near_ends, extremes},
         false,
         {65536, 65536, 65536, 100, false}},
        {"one-value", {one, one, one}, false, {0, 0, 0, 0, false}},
        {"ratio-0", {few, wide, few}, true, {300, 300, 300, 0, false}},
        {"far-settings", {wide, few, wide}, true, {-1, INT32_MIN, 65536, -30, false}},
        {"far-ratio", {few, wide, few}, true, {INT32_MAX, 1, 65535, INT32_MAX, false}},
        {"ratio-1000", {few, few, wide}, true, {200, 100, 50, 1000, false}},
    };
    for (const auto& c : cases) {
        const int32_t n = uniform(rng, 1, MAX_PIXELS);
        if (!write_run(seeds, std::string("frame-") + c.name, c.settings, c.components, c.skewed,
                       {next(n, false)}, rng)) {
            return false;
        }
    }
    OUTPUT_BYTES out = seeds.run();
    header(out, {false, false, true, true, NUMBER_STEP::NEXT, CONTENT::RAW}, 0,
           {255, 255, 255, 100, false}, MAX_PIXELS);
    raw(out, rng, MAX_PIXELS);
    return seeds.write("frame-full-range", out);
}

// Frames that follow one another: numbers that go on, repeat, go back and
// jump, past the last number to the first, and sizes that change.
bool sequences(SEEDS& seeds, RNG& rng) {
    const PALETTE few = around(rng, 2000, 300, 8), wide = around(rng, -500, 2000, PALETTE_SIZE);
    const PALETTE components[3] = {wide, few, wide};
    const REDUCE_SETTINGS settings = {60, 80, 60, 30, true};
    const struct {
        const char* name;
        std::vector<FRAME_SPEC> frames;
    } cases[] = {
        {"steady", {next(300), next(300), next(300), next(300)}},
        {"numbers",
         {next(200),
          {NUMBER_STEP::SAME, 0, 200, true, -1},
          {NUMBER_STEP::BEFORE, 0, 200, true, -1},
          next(200),
          jump(INT32_MAX, 200),
          next(200),
          jump(-3, 200),
          next(200),
          next(200),
          next(200)}},
        {"sizes", {next(120), next(240), next(60), next(MAX_PIXELS), next(1), next(MAX_PIXELS)}},
        {"check-off", {next(150), next(150, false), next(150), next(150), next(150, false)}},
    };
    for (const auto& c : cases) {
        if (!write_run(seeds, std::string("sequence-") + c.name, settings, components, true,
                       c.frames, rng)) {
            return false;
        }
    }
    return true;
}

// Each threshold as it may come from elsewhere than the hosts' tracks, on
// three frames that follow one another.
bool thresholds(SEEDS& seeds, RNG& rng) {
    const PALETTE few = around(rng, 0, 300, 12);
    const PALETTE components[3] = {few, few, few};
    const int values[] = {INT32_MIN, -1, 0, 1, 65535, 65536, INT32_MAX};
    for (size_t k = 0; k < std::size(values); ++k) {
        const int t = values[k];
        const REDUCE_SETTINGS settings[] = {
            {t, t, t, 100, true}, {t, 50, 50, 30, true}, {300, 300, t, 30, true}};
        if (!write_run(seeds, "thresholds-" + std::to_string(t), settings[k % 3], components, true,
                       {next(61), next(61), next(61)}, rng)) {
            return false;
        }
    }
    return true;
}

// The mask test's sequences: a share of the pixels taking part in each frame.
bool masks(SEEDS& seeds, RNG& rng) {
    PALETTE levels[3];
    for (int i = 0; i < PALETTE_SIZE; ++i) {
        const int base = 300 * (i % 6);
        levels[0].push_back(kept_to_16_bits(base + uniform(rng, -40, 40)));
        levels[1].push_back(kept_to_16_bits(base / 2 + uniform(rng, -40, 40)));
        levels[2].push_back(kept_to_16_bits(-base + uniform(rng, -40, 40)));
    }
    const auto taking = [](double share, int32_t n = 300) { return next(n, true, share); };
    const FRAME_SPEC unmasked = next(300);
    const struct {
        const char* name;
        std::vector<FRAME_SPEC> frames;
    } cases[] = {
        {"none", {taking(0.0), taking(0.0)}},
        {"all", {taking(1.0), taking(1.0), taking(1.0)}},
        {"half", {taking(0.5), taking(0.5), taking(0.5), taking(0.5)}},
        {"then-with", {unmasked, taking(0.5), unmasked, taking(0.7)}},
        {"then-without", {taking(0.6), unmasked, taking(0.6), unmasked}},
        // Frames without a mask after one with it, larger, and smaller than
        // the one before that, held against what a smaller frame left.
        {"sizes",
         {taking(0.5, 60),
          unmasked,
          taking(0.5),
          {NUMBER_STEP::SAME, 0, 21, true, -1},
          next(287),
          taking(0.3, 100),
          next(200)}},
    };
    for (const auto& c : cases) {
        if (!write_run(seeds, std::string("mask-") + c.name, {60, 60, 60, 60, true}, levels, false,
                       c.frames, rng)) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: varnel_reduce_seeds DIRECTORY\n");
        return 2;
    }
    SEEDS seeds(argv[1]);
    RNG rng(2026);
    const bool written = single_frames(seeds, rng) && crowded_ties(seeds) &&
                         sequences(seeds, rng) && thresholds(seeds, rng) && masks(seeds, rng);
    return written ? 0 : 1;
}
