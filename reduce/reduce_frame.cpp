// One frame through the filter: the three merge passes, then the time axis or
// a plain remap; and the context that keeps their tables between frames.
#include <cstdlib>
#include <cstring>

#include "reduce/code_tables.h"
#include "reduce/count_kernels.h"
#include "reduce/reduce.h"
#include "reduce/reduce_channel.h"
#include "reduce/runs.h"
#include "reduce/time_axis.h"

namespace varnel {

// The fixed tables, about 1.9 MiB whatever the frame's size.
struct REDUCE_TABLES {
    VALUE_COUNTS counts;
    REMAP_TABLES remap;
    CHANNEL_SCRATCH channel;
};
static_assert(sizeof(REDUCE_TABLES) < 2 * 1024 * 1024);

namespace {

constexpr REDUCE_ALLOCATOR SYSTEM_ALLOCATOR = {std::malloc, std::free};

}  // namespace

REDUCE_CONTEXT make_reduce_context(const REDUCE_ALLOCATOR* allocator) {
    return {allocator ? *allocator : SYSTEM_ALLOCATOR, nullptr, EMPTY_HISTORY, nullptr};
}

void release_reduce_context(REDUCE_CONTEXT* context) {
    release_history(&context->history, context->allocator);
    context->allocator.release(context->tables);
    context->tables = nullptr;
    release_code_tables(context);
}

bool reserve_context(REDUCE_CONTEXT* context, int32_t n, bool time_axis, bool masked) {
    if (!context->tables) {
        context->tables =
            static_cast<REDUCE_TABLES*>(context->allocator.allocate(sizeof(REDUCE_TABLES)));
        if (!context->tables) return false;
    }
    return !time_axis || n <= 0 ||
           reserve_history(&context->history, size_t(n), masked, context->allocator);
}

VALUE_COUNTS* context_counts(REDUCE_CONTEXT* context) {
    return &context->tables->counts;
}

const REMAP_TABLES* context_remap(const REDUCE_CONTEXT* context) {
    return &context->tables->remap;
}

void count_values(const PIXEL_YC* pixels, const uint8_t* taking_part, int32_t n,
                  VALUE_COUNTS* counts) {
    std::memset(counts, 0, sizeof *counts);
    if (!taking_part) return add_value_counts_words(pixels, n, counts);
    for_each_run(
        n, [taking_part](int32_t i) { return taking_part[i] != 0; },
        [&](int32_t begin, int32_t end) {
            add_value_counts_words(pixels + begin, end - begin, counts);
        },
        [](int32_t) {});
}

void merge_values(REDUCE_CONTEXT* context, const REDUCE_SETTINGS& settings, REDUCE_STATS* stats) {
    REDUCE_TABLES* t = context->tables;
    const int ratio = settings.ratio;
    const REDUCE_STATS seen = {
        reduce_channel(t->counts.y, settings.threshold_y, ratio, &t->channel, t->remap.y),
        reduce_channel(t->counts.cb, settings.threshold_cb, ratio, &t->channel, t->remap.cb),
        reduce_channel(t->counts.cr, settings.threshold_cr, ratio, &t->channel, t->remap.cr), 0};
    if (stats) *stats = seen;
}

int64_t apply_remap(REDUCE_CONTEXT* context, PIXEL_YC* pixels, const uint8_t* taking_part,
                    int32_t n, const REDUCE_SETTINGS& settings, int32_t frame) {
    const REMAP_TABLES& remap = context->tables->remap;
    if (settings.time_axis)
        return apply_time_axis(pixels, taking_part, n, remap, settings, frame, &context->history);
    remap_pixels(pixels, taking_part, n, remap, nullptr);
    return 0;
}

bool reduce_frame(REDUCE_CONTEXT* context, PIXEL_YC* pixels, const uint8_t* taking_part, int32_t n,
                  const REDUCE_SETTINGS& settings, int32_t frame, REDUCE_STATS* stats) {
    if (n <= 0) return true;
    if (!reserve_context(context, n, settings.time_axis, taking_part != nullptr)) return false;
    count_values(pixels, taking_part, n, context_counts(context));
    REDUCE_STATS seen;
    merge_values(context, settings, &seen);
    seen.pixels_held = apply_remap(context, pixels, taking_part, n, settings, frame);
    if (stats) *stats = seen;
    return true;
}

}  // namespace varnel
