// The filter's pass against the literal reference on seeded random frames,
// bit for bit, as one band on the caller's thread and in 1, 2, 3, 7 and 64
// bands on threads of the test's own (on the smallest frames, more bands than
// pixels). A mismatch names the seed, the parameters and the first pixel
// that differs; the frame is rebuilt from the seed, n and the shapes alone
// (make_frame), so matches_reference({seed, n, shapes, settings}) replays it.
// VARNEL_SEED in the environment changes the seeds drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "reduce/context.h"
#include "reduce/frame_steps.h"
#include "reduce/history.h"
#include "reduce/reduce.h"
#include "tests/reference/literal_reduce.h"
#include "tests/reference/literal_time_axis.h"
#include "tests/support/pixel_difference.h"
#include "threads/worker_pool.h"

namespace {

using namespace varnel;

// The literal reference is slow under the sanitizers: run fewer cases there.
#if VARNEL_SANITIZED
constexpr int CASE_DIVISOR = 3;
#else
constexpr int CASE_DIVISOR = 1;
#endif

// The band counts every case runs in besides the plain context, on three
// threads, a count that fixes nothing of the output.
constexpr int BAND_COUNTS[] = {1, 2, 3, 7, 64};
constexpr int BANDED_THREADS = 3;

varnel::WORKER_POOL& banding_threads() {
    static varnel::WORKER_POOL pool(BANDED_THREADS);
    return pool;
}

// A context for each way of running a case: the plain one first, then one per
// band count.
struct CONTEXTS {
    REDUCE_CONTEXT_OWNER owners[1 + std::size(BAND_COUNTS)];
    CONTEXTS() {
        for (size_t k = 1; k < std::size(owners); ++k) {
            set_reduce_executor(owners[k].get(), banding_threads().executor());
            set_reduce_bands(owners[k].get(), BAND_COUNTS[k - 1]);
        }
    }
    std::string name(size_t k) const {
        return k == 0 ? "one band" : std::to_string(BAND_COUNTS[k - 1]) + " bands on threads";
    }
};

using RNG = std::mt19937_64;
using COLUMN = std::vector<int16_t>;
using FRAME = std::vector<PIXEL_YC>;

uint64_t base_seed() {
    const char* text = std::getenv("VARNEL_SEED");
    return text ? std::strtoull(text, nullptr, 0) : 0x5eed2026;
}

int32_t uniform(RNG& rng, int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
}

int16_t clamped(int64_t v) {
    return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

int16_t any_value(RNG& rng) {
    return int16_t(uniform(rng, INT16_MIN, INT16_MAX));
}

// Ways of filling one component of a frame.

void fill_few(RNG& rng, COLUMN& c) {
    COLUMN values(size_t(uniform(rng, 2, 8)));
    const int16_t centre = any_value(rng);
    for (int16_t& v : values)
        v = clamped(centre + uniform(rng, -300, 300));
    for (int16_t& x : c)
        x = values[size_t(uniform(rng, 0, int32_t(values.size()) - 1))];
}

void fill_many(RNG& rng, COLUMN& c) {
    const int32_t half_width = uniform(rng, 50, 3000);
    const int16_t centre = any_value(rng);
    for (int16_t& x : c)
        x = clamped(centre + uniform(rng, -half_width, half_width));
}

// A few values hold most pixels, the rest thin out by rank.
void fill_skewed(RNG& rng, COLUMN& c) {
    const int32_t k = uniform(rng, 2, 400);
    COLUMN values(static_cast<size_t>(k));
    const int16_t centre = any_value(rng);
    for (int16_t& v : values)
        v = clamped(centre + uniform(rng, -3 * k, 3 * k));
    std::vector<double> weights(static_cast<size_t>(k));
    for (int32_t r = 0; r < k; ++r)
        weights[size_t(r)] = 1.0 / std::pow(r + 1.0, 1.5);
    std::discrete_distribution<int32_t> rank(weights.begin(), weights.end());
    for (int16_t& x : c)
        x = values[size_t(rank(rng))];
}

// Like an image: a populous middle and thin tails.
void fill_smooth(RNG& rng, COLUMN& c) {
    std::normal_distribution<double> value(any_value(rng), uniform(rng, 2, 200));
    for (int16_t& x : c)
        x = clamped(std::llround(value(rng)));
}

void fill_full_range(RNG& rng, COLUMN& c) {
    for (int16_t& x : c)
        x = any_value(rng);
}

void fill_near_ends(RNG& rng, COLUMN& c) {
    for (int16_t& x : c) {
        const int32_t offset = uniform(rng, 0, 300);
        x = int16_t(rng() % 2 ? INT16_MIN + offset : INT16_MAX - offset);
    }
}

void fill_extremes(RNG& rng, COLUMN& c) {
    std::bernoulli_distribution low(uniform(rng, 1, 99) / 100.0);
    for (int16_t& x : c)
        x = low(rng) ? INT16_MIN : INT16_MAX;
}

void fill_one_value(RNG& rng, COLUMN& c) {
    const int16_t ends[] = {INT16_MIN, INT16_MAX, any_value(rng)};
    std::fill(c.begin(), c.end(), ends[rng() % 3]);
}

// Every value once (as far as the frame has room), the rest at random.
void fill_every_value(RNG& rng, COLUMN& c) {
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = i < 65536 ? int16_t(int32_t(i) + INT16_MIN) : any_value(rng);
    std::shuffle(c.begin(), c.end(), rng);
}

struct SHAPE {
    const char* name;
    void (*fill)(RNG&, COLUMN&);
};

const SHAPE FEW = {"few", fill_few};
const SHAPE MANY = {"many", fill_many};
const SHAPE SKEWED = {"skewed", fill_skewed};
const SHAPE SMOOTH = {"smooth", fill_smooth};
const SHAPE FULL_RANGE = {"full-range", fill_full_range};
const SHAPE NEAR_ENDS = {"near-ends", fill_near_ends};
const SHAPE EXTREMES = {"extremes", fill_extremes};
const SHAPE ONE_VALUE = {"one-value", fill_one_value};
const SHAPE EVERY_VALUE = {"every-value", fill_every_value};

const SHAPE* const ALL_SHAPES[] = {&FEW,       &MANY,     &SKEWED,    &SMOOTH,     &FULL_RANGE,
                                   &NEAR_ENDS, &EXTREMES, &ONE_VALUE, &EVERY_VALUE};

using SHAPES = std::array<const SHAPE*, 3>;  // y, cb, cr

SHAPES random_shapes(RNG& rng) {
    SHAPES s;
    for (const SHAPE*& shape : s)
        shape = ALL_SHAPES[rng() % std::size(ALL_SHAPES)];
    return s;
}

FRAME make_frame(RNG& rng, int32_t n, const SHAPES& shapes) {
    const auto size = static_cast<size_t>(n);
    COLUMN y(size), cb(size), cr(size);
    shapes[0]->fill(rng, y);
    shapes[1]->fill(rng, cb);
    shapes[2]->fill(rng, cr);
    FRAME frame(size);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = {y[i], cb[i], cr[i]};
    return frame;
}

// Mostly the ranges the host's tracks give; now and then values as they may
// come from elsewhere, which are used as they are.
REDUCE_SETTINGS random_settings(RNG& rng) {
    if (rng() % 10 != 0) {
        return {uniform(rng, 0, 300), uniform(rng, 0, 300), uniform(rng, 0, 300),
                uniform(rng, 0, 100), false};
    }
    const int thresholds[] = {-1, INT32_MIN, 1, 65535, 65536, INT32_MAX};
    const int ratios[] = {-1, -30, INT32_MIN, 101, 1000, INT32_MAX};
    const auto pick = [&rng](const auto& values) { return values[rng() % std::size(values)]; };
    return {pick(thresholds), pick(thresholds), pick(thresholds), pick(ratios), false};
}

std::string describe(uint64_t seed, int32_t n, const SHAPES& shapes, const REDUCE_SETTINGS& s) {
    std::ostringstream out;
    out << "seed " << seed << ", n " << n << ", shapes y " << shapes[0]->name << " cb "
        << shapes[1]->name << " cr " << shapes[2]->name << ", thresholds " << s.threshold_y << "/"
        << s.threshold_cb << "/" << s.threshold_cr << ", ratio " << s.ratio;
    return out.str();
}

struct MERGE_CASE {
    uint64_t seed;
    int32_t n;
    SHAPES shapes;
    REDUCE_SETTINGS settings;
};

MERGE_CASE random_case(uint64_t seed, int32_t n_min, int32_t n_max) {
    RNG rng(seed);
    const int32_t n = uniform(rng, n_min, n_max);
    const SHAPES shapes = random_shapes(rng);
    return {seed, n, shapes, random_settings(rng)};
}

testing::AssertionResult matches_reference(const MERGE_CASE& c, LITERAL_WALK_OUTCOMES* outcomes) {
    RNG rng(c.seed);
    const FRAME input = make_frame(rng, c.n, c.shapes);
    FRAME expected = input;
    literal_reduce(expected.data(), c.n, c.settings, outcomes);
    const std::string name = describe(c.seed, c.n, c.shapes, c.settings);
    CONTEXTS contexts;
    for (size_t k = 0; k < std::size(contexts.owners); ++k) {
        FRAME got = input;
        REDUCE_STATS stats;
        std::string difference =
            reduce_frame(contexts.owners[k].get(), got.data(), nullptr, c.n, c.settings, 0, &stats)
                ? first_difference(expected.data(), got.data(), c.n)
                : "reduce_frame failed";
        if (difference.empty())
            difference = merge_counts_difference(input.data(), expected.data(),
                                                 int32_t(input.size()), nullptr, stats);
        if (difference.empty() && stats.pixels_held != 0)
            difference = "pixels held without history";
        if (!difference.empty()) {
            return testing::AssertionFailure()
                   << name << ", " << contexts.name(k) << ": " << difference;
        }
    }
    return testing::AssertionSuccess();
}

void expect_every_outcome(const LITERAL_WALK_OUTCOMES& o) {
    EXPECT_GT(o.absorbed, 0);
    EXPECT_GT(o.passed_absorbed, 0);
    EXPECT_GT(o.stopped_on_population, 0);
    EXPECT_GT(o.stopped_on_distance, 0);
}

TEST(Differential, RandomFrames) {
    const struct {
        int32_t n_min, n_max;
        int cases;
    } sizes[] = {{1, 1, 30}, {2, 16, 90}, {17, 2000, 300}, {2001, 60000, 60}, {60001, 200000, 6}};
    uint64_t seed = base_seed();
    LITERAL_WALK_OUTCOMES outcomes = {};
    for (const auto& size : sizes) {
        for (int i = 0; i < size.cases / CASE_DIVISOR; ++i)
            ASSERT_TRUE(matches_reference(random_case(++seed, size.n_min, size.n_max), &outcomes));
    }
    expect_every_outcome(outcomes);
}

// Cases aimed at a pass built on a table of every possible value.
TEST(Differential, WholeValueRange) {
    const SHAPES every = {&EVERY_VALUE, &EVERY_VALUE, &EVERY_VALUE};
    const SHAPES one = {&ONE_VALUE, &ONE_VALUE, &ONE_VALUE};
    const SHAPES extremes = {&EXTREMES, &NEAR_ENDS, &EXTREMES};
    const SHAPES absorbing = {&SMOOTH, &SKEWED, &FULL_RANGE};
    const struct {
        int32_t n;
        SHAPES shapes;
        REDUCE_SETTINGS settings;
    } cases[] = {
        {65536, every, {300, 255, 1, 100, false}},
        {70000, every, {50, 80, 50, 30, false}},
        {140000, every, {255, 255, 255, 51, false}},
        {1000, one, {300, 300, 300, 100, false}},
        {1, one, {0, 0, 0, 0, false}},
        {5000, extremes, {300, 300, 300, 100, false}},
        {5000, extremes, {65535, 65535, 65535, 100, false}},  // 65,535 apart: still too far
        {5000, extremes, {65536, 65536, 65536, 100, false}},
        {50000, absorbing, {255, 255, 255, 100, false}},
        {50000, absorbing, {300, 300, 300, 60, false}},
        {100000, {&FULL_RANGE, &FULL_RANGE, &FULL_RANGE}, {255, 255, 255, 100, false}},
    };
    uint64_t seed = base_seed() + 1000000;
    LITERAL_WALK_OUTCOMES outcomes = {};
    for (const auto& c : cases)
        ASSERT_TRUE(matches_reference({++seed, c.n, c.shapes, c.settings}, &outcomes));
    expect_every_outcome(outcomes);
}

// Frames that follow one another: the next frame's input is the last one's
// with some pixels moved a little, so that the time axis holds some of them.
void evolve(RNG& rng, FRAME& frame, int32_t n, const SHAPES& shapes) {
    const FRAME fresh = make_frame(rng, n, shapes);
    const size_t kept = std::min(frame.size(), fresh.size());
    frame.resize(fresh.size());
    std::copy(fresh.begin() + std::ptrdiff_t(kept), fresh.end(),
              frame.begin() + std::ptrdiff_t(kept));
    for (size_t i = 0; i < kept; ++i) {
        if (rng() % 3 != 0) continue;
        PIXEL_YC& p = frame[i];
        p = {clamped(p.y + uniform(rng, -40, 40)), clamped(p.cb + uniform(rng, -40, 40)),
             clamped(p.cr + uniform(rng, -40, 40))};
    }
}

// Mostly the next frame; sometimes the same again, the one before, or a jump,
// and past the last frame number to the first.
int32_t next_frame_number(RNG& rng, int32_t f) {
    const int32_t jumps[] = {0, -1, INT32_MIN, INT32_MAX, uniform(rng, 0, 100000)};
    const int64_t steps[] = {1, 1, 1, 1, 1, 1, 0, -1};
    const uint64_t pick = rng() % (std::size(steps) + 1);
    if (pick == std::size(steps)) return jumps[rng() % std::size(jumps)];
    const int64_t next = int64_t(f) + steps[pick];
    return next > INT32_MAX ? INT32_MIN : next < INT32_MIN ? INT32_MAX : int32_t(next);
}

std::string slots_difference(const TIME_AXIS_HISTORY& got, const LITERAL_HISTORY& expected) {
    std::ostringstream out;
    if (got.history_a.frame != expected.history_a.frame ||
        got.history_b.frame != expected.history_b.frame) {
        out << "slots hold frames " << got.history_a.frame << " and " << got.history_b.frame
            << ", expected " << expected.history_a.frame << " and " << expected.history_b.frame;
        return out.str();
    }
    if (got.capacity != expected.history_a.pixels.size()) {
        out << "slots have room for " << got.capacity << " pixels, expected "
            << expected.history_a.pixels.size();
        return out.str();
    }
    const auto n = int64_t(got.capacity);
    std::string difference =
        first_difference(expected.history_a.pixels.data(), got.history_a.pixels, n);
    if (!difference.empty()) return "slot a: " + difference;
    difference = first_difference(expected.history_b.pixels.data(), got.history_b.pixels, n);
    return difference.empty() ? difference : "slot b: " + difference;
}

struct SEQUENCE_CASE {
    uint64_t seed;
    int32_t n;
    int frames;
    bool vary_size;  // some frames of another image area size
    // Given settings, and every frame the next one with the check on; the
    // settings are drawn from the seed when not given.
    std::optional<REDUCE_SETTINGS> steady_settings;
};

testing::AssertionResult sequence_matches_reference(const SEQUENCE_CASE& c) {
    RNG rng(c.seed);
    const SHAPES shapes = random_shapes(rng);
    const REDUCE_SETTINGS settings = c.steady_settings.value_or(random_settings(rng));
    const bool steady = c.steady_settings.has_value();
    const int32_t first_frames[] = {0, -1, INT32_MIN, INT32_MAX, uniform(rng, 0, 10000)};
    int32_t f = steady ? first_frames[4] : first_frames[rng() % std::size(first_frames)];
    int32_t n = c.n;
    FRAME input = make_frame(rng, n, shapes);

    CONTEXTS contexts;
    LITERAL_HISTORY literal_history;
    for (int k = 0; k < c.frames; ++k) {
        if (k > 0) {
            f = steady ? f + 1 : next_frame_number(rng, f);
            if (c.vary_size && rng() % 4 == 0) n = uniform(rng, 1, 2 * c.n);
            evolve(rng, input, n, shapes);
        }
        const bool check = steady || k == 0 || rng() % 8 != 0;
        FRAME expected = input;
        const int32_t held = literal_filter_frame(expected.data(), n, settings, f,
                                                  check ? &literal_history : nullptr);
        REDUCE_SETTINGS checked = settings;
        checked.time_axis = check;
        for (size_t way = 0; way < std::size(contexts.owners); ++way) {
            REDUCE_CONTEXT* context = contexts.owners[way].get();
            FRAME got = input;
            REDUCE_STATS stats;
            const bool done = reduce_frame(context, got.data(), nullptr, n, checked, f, &stats);
            std::string difference = done ? first_difference(expected.data(), got.data(), n)
                                          : std::string("reduce_frame failed");
            if (difference.empty() && stats.pixels_held != held) {
                difference = "pixels held " + std::to_string(stats.pixels_held) + ", expected " +
                             std::to_string(held);
            }
            if (difference.empty())
                difference =
                    slots_difference(context_fields(context).state->history, literal_history);
            if (!difference.empty()) {
                return testing::AssertionFailure()
                       << describe(c.seed, c.n, shapes, settings) << ", " << contexts.name(way)
                       << ", frame " << k << " (number " << f << ", n " << n << ", check "
                       << (check ? "on" : "off") << "): " << difference;
            }
        }
    }
    return testing::AssertionSuccess();
}

TEST(Differential, TimeAxisSequences) {
    uint64_t seed = base_seed() + 2000000;
    for (int i = 0; i < 120 / CASE_DIVISOR; ++i) {
        RNG rng(++seed);
        const int32_t n = i % 4 == 0 ? uniform(rng, 1, 4) : uniform(rng, 5, 5000);
        ASSERT_TRUE(sequence_matches_reference({seed, n, uniform(rng, 2, 8), i % 3 == 0, {}}));
    }
}

// Thresholds as they may come from elsewhere than the host's tracks, on
// frames that follow one another so that pixels are compared with a slot.
TEST(Differential, TimeAxisThresholdsAsTheyCome) {
    const int thresholds[] = {INT32_MIN, -1, 0, 1, 65535, 65536, INT32_MAX};
    uint64_t seed = base_seed() + 4000000;
    for (const int t : thresholds) {
        for (const REDUCE_SETTINGS settings :
             {REDUCE_SETTINGS{t, t, t, 100, true}, REDUCE_SETTINGS{t, 50, 50, 30, true},
              REDUCE_SETTINGS{300, 300, t, 30, true}}) {
            ASSERT_TRUE(sequence_matches_reference({++seed, 61, 3, false, settings}));
        }
    }
}

// Image areas over 786,432 pixels, where fixed slots of that size would not do.
TEST(Differential, LargeFrames) {
    uint64_t seed = base_seed() + 3000000;
    const int frames = CASE_DIVISOR > 1 ? 1 : 2;
    for (int i = 0; i < frames; ++i)
        ASSERT_TRUE(matches_reference(random_case(++seed, 786433, 1000000), nullptr));
    ASSERT_TRUE(sequence_matches_reference({++seed, 1280 * 720, 1 + frames, false, {}}));
}

}  // namespace
