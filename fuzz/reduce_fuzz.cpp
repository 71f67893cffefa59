// Any bytes as a run of frames (fuzz/reduce_case.h) through the filter's core
// as the front ends call it, one context for the run, and through the literal
// reference side by side: every output pixel, the pixels held and the values
// counted before and after the merge must agree, frame after frame, whatever
// the settings, masks, frame numbers and sizes, bands and executor. The first
// difference aborts, naming the frame, the pixel, the component and both
// values.
//
// Both sides take the settings as they come, outside the hosts' ranges too:
// a ratio of 0 merges nothing in either, as the differential test has it (no
// population passes it in the reference, every walk of the core stops at
// once); a frame larger than those before finds its history's new room zero
// in both; an empty frame does nothing and leaves the history as it was, and
// the core then writes no statistics, so they are not compared. Where a
// smaller frame leaves a slot's room unwritten, that room is held against
// with the masks the reference's slots keep (tests/reference/
// literal_time_axis.h), as the core keeps its own.
#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/reduce_case.h"
#include "reduce/frame_steps.h"
#include "reduce/reduce.h"
#include "tests/reference/literal_reduce.h"
#include "tests/reference/literal_time_axis.h"
#include "tests/support/pixel_difference.h"
#include "threads/worker_pool.h"

namespace {

using namespace varnel;
using namespace varnel::fuzz;

using FRAME = std::vector<PIXEL_YC>;
using MASK = std::vector<uint8_t>;

void run_reversed(void*, int pieces, void (*piece)(void* work, int index), void* work) {
    for (int i = pieces; i-- > 0;)
        piece(work, i);
}

REDUCE_EXECUTOR executor_for(EXECUTOR executor) {
    if (executor == EXECUTOR::REVERSED) return {run_reversed, nullptr};
    if (executor == EXECUTOR::CALLER) return {nullptr, nullptr};
    static WORKER_POOL threads(3);  // as many as the differential test's bands run on
    return threads.executor();
}

const char* executor_name(EXECUTOR executor) {
    const char* const names[EXECUTOR_COUNT] = {"the caller's thread", "reversed on the caller's",
                                               "three threads"};
    return names[int(executor)];
}

// A set of tables made once and lent to the contexts of runs that ask for
// one, as a front end with many instances lends its sets: nothing in them
// outlasts a call, so a run finds them as if they were new.
REDUCE_TABLES* lent_tables() {
    static REDUCE_TABLES* const tables = make_reduce_tables(HEAP_ALLOCATOR);
    return tables;
}

int16_t kept_to_16_bits(int v) {
    return int16_t(std::clamp(v, int(INT16_MIN), int(INT16_MAX)));
}

// Past the last number to the first and back, as a 32-bit count wraps.
int32_t next_number(INPUT_BYTES& in, NUMBER_STEP step, int32_t number) {
    switch (step) {
        case NUMBER_STEP::NEXT:
            return int32_t(uint32_t(number) + 1);
        case NUMBER_STEP::SAME:
            return number;
        case NUMBER_STEP::BEFORE:
            return int32_t(uint32_t(number) - 1);
        case NUMBER_STEP::ANY:
            break;
    }
    return in.i32();
}

REDUCE_SETTINGS read_settings(INPUT_BYTES& in) {
    int values[4];
    for (int& value : values) {
        const uint8_t form = in.u8();
        value = setting_of(form, in.u16());
    }
    return {values[0], values[1], values[2], values[3], false};
}

FRAME read_raw(INPUT_BYTES& in, int32_t n) {
    FRAME frame(static_cast<size_t>(n));
    for (PIXEL_YC& p : frame)
        p = {in.i16(), in.i16(), in.i16()};
    return frame;
}

FRAME read_palettes(INPUT_BYTES& in, int32_t n) {
    std::vector<int16_t> palettes[3];
    for (std::vector<int16_t>& palette : palettes) {
        palette.resize(size_t(1 + in.u8() % PALETTE_SIZE));
        for (int16_t& value : palette)
            value = in.i16();
    }
    const auto pick = [&palettes](int component, unsigned index) {
        return palettes[component][index % palettes[component].size()];
    };
    FRAME frame(static_cast<size_t>(n));
    if (n == 0) return frame;
    const int32_t pattern = 1 + in.u16() % n;
    for (int32_t i = 0; i < pattern; ++i) {
        const unsigned bits = in.u16();
        frame[size_t(i)] = {pick(0, bits & 31), pick(1, bits >> 5 & 31), pick(2, bits >> 10)};
    }
    for (int32_t i = pattern; i < n; ++i)
        frame[size_t(i)] = frame[size_t(i % pattern)];
    return frame;
}

FRAME read_edits(INPUT_BYTES& in, FRAME frame, int32_t n) {
    frame.resize(size_t(n), PIXEL_YC{0, 0, 0});
    for (int edits = in.u8(); edits > 0; --edits) {
        const uint16_t position = in.u16();
        const int dy = int8_t(in.u8());
        const int dcb = int8_t(in.u8());
        const int dcr = int8_t(in.u8());
        if (n == 0) continue;
        PIXEL_YC& p = frame[position % size_t(n)];
        p = {kept_to_16_bits(p.y + dy), kept_to_16_bits(p.cb + dcb), kept_to_16_bits(p.cr + dcr)};
    }
    return frame;
}

FRAME read_content(INPUT_BYTES& in, CONTENT content, int32_t n, const FRAME& input,
                   const FRAME& output) {
    switch (content) {
        case CONTENT::RAW:
            return read_raw(in, n);
        case CONTENT::PALETTES:
            return read_palettes(in, n);
        case CONTENT::EDITED_INPUT:
            return read_edits(in, input, n);
        case CONTENT::EDITED_OUTPUT:
            break;
    }
    return read_edits(in, output, n);
}

// Each pixel's byte is its own bit of the mask's byte, so that the core meets
// every byte but 0 as taking part.
MASK read_mask(INPUT_BYTES& in, int32_t n) {
    MASK mask(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; i += 8) {
        const uint8_t bits = in.u8();
        for (int32_t j = i; j < std::min(n, i + 8); ++j)
            mask[size_t(j)] = uint8_t(bits & (1 << (j - i)));
    }
    return mask;
}

// Where a frame stands in its run, for the message of a difference.
struct PLACE {
    int index;
    int32_t number;
    int32_t n;
    REDUCE_SETTINGS settings;
    bool masked;
    int bands;
    EXECUTOR executor;
};

[[noreturn]] __attribute__((format(printf, 2, 3))) void differ(const PLACE& p, const char* format,
                                                               ...) {
    std::fprintf(stderr,
                 "reduce_fuzz: frame %d (number %d, %d pixels%s, thresholds %d/%d/%d, ratio %d, "
                 "time axis %s, bands %d on %s): ",
                 p.index, p.number, p.n, p.masked ? " with a mask" : "", p.settings.threshold_y,
                 p.settings.threshold_cb, p.settings.threshold_cr, p.settings.ratio,
                 p.settings.time_axis ? "on" : "off", p.bands, executor_name(p.executor));
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::abort();
}

// The statistics against what the reference did: the distinct values of the
// pixels taking part before and after the merge, and the pixels held.
void compare_stats(const PLACE& place, const FRAME& input, const FRAME& merged,
                   const uint8_t* taking_part, const REDUCE_STATS& stats, int32_t held) {
    const std::string counts = merge_counts_difference(input.data(), merged.data(),
                                                       int32_t(input.size()), taking_part, stats);
    if (!counts.empty()) differ(place, "%s", counts.c_str());
    if (stats.pixels_held != held)
        differ(place, "pixels held %" PRId64 ", expected %d", stats.pixels_held, held);
    if (stats.time_axis_lost) differ(place, "the time axis was lost");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    INPUT_BYTES in(data, size);
    const int bands = in.u8() % BAND_CHOICES;
    const EXECUTOR executor = EXECUTOR(in.u8() % EXECUTOR_COUNT);
    const bool lent = in.u8() % 2;
    REDUCE_CONTEXT_OWNER context;
    set_reduce_executor(context.get(), executor_for(executor));
    set_reduce_bands(context.get(), bands);
    if (lent) lend_reduce_tables(context.get(), lent_tables());

    LITERAL_HISTORY history;
    REDUCE_SETTINGS settings = DEFAULT_SETTINGS;
    int32_t number = -1, n = FIRST_SIZE;
    FRAME input, output;
    for (int k = 0; k < MAX_FRAMES && !in.at_end(); ++k) {
        const FRAME_FLAGS flags = frame_flags(in.u8());
        number = next_number(in, flags.step, number);
        if (flags.new_settings) settings = read_settings(in);
        settings.time_axis = flags.time_axis;
        if (flags.new_size) n = pixels_of(in.u16());
        input = read_content(in, flags.content, n, input, output);
        const MASK mask = flags.masked ? read_mask(in, n) : MASK();
        const uint8_t* taking_part = flags.masked ? mask.data() : nullptr;
        const PLACE place = {k, number, n, settings, flags.masked, bands, executor};

        // The merge's values are counted before the hold, so it is taken apart.
        FRAME merged = input;
        literal_reduce_taking_part(merged.data(), taking_part, n, settings);
        FRAME expected = merged;
        const int32_t held = settings.time_axis ? literal_time_axis(expected.data(), n, number,
                                                                    settings, history, taking_part)
                                                : 0;
        output = input;
        REDUCE_STATS stats;
        if (!reduce_frame(context.get(), output.data(), taking_part, n, settings, number, &stats))
            differ(place, "reduce_frame failed");
        const std::string difference = first_difference(expected.data(), output.data(), n);
        if (!difference.empty()) differ(place, "%s", difference.c_str());
        if (n > 0) compare_stats(place, input, merged, taking_part, stats, held);
    }
    return 0;
}
