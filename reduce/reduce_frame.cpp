// One frame through the filter: the values counted in bands, the three merge
// walks, then the time axis or a plain remap in bands.
#include "reduce/bands.h"
#include "reduce/context.h"
#include "reduce/frame_steps.h"
#include "reduce/reduce.h"
#include "reduce/reduce_channel.h"
#include "reduce/remap.h"
#include "reduce/time_axis.h"

namespace varnel {

namespace {

// The components' walks are independent: with scratch for each, each is a
// piece of its own.
struct MERGE_WORK {
    REDUCE_TABLES* tables;
    const VALUE_COUNTS* counts;
    CHANNEL_SCRATCH* scratch[3];
    const REDUCE_SETTINGS* settings;
    CHANNEL_COUNTS seen[3];
    VALUE_RANGE merged;  // each component's least and greatest value counted
};

// Takes its work through a void pointer so that run_pieces() can call it. It writes only its own
// component's remap table, scratch, seen entry and range entries, so the three calls may overlap
// as long as they share no scratch.
void merge_component(void* w, int component) {
    MERGE_WORK& work = *static_cast<MERGE_WORK*>(w);
    const REDUCE_SETTINGS& s = *work.settings;
    const struct {
        const uint32_t* counts;
        int threshold;
        int16_t* remap;
    } walks[3] = {{work.counts->y, s.threshold_y, work.tables->remap.y},
                  {work.counts->cb, s.threshold_cb, work.tables->remap.cb},
                  {work.counts->cr, s.threshold_cr, work.tables->remap.cr}};
    const auto& walk = walks[component];
    const CHANNEL_COUNTS seen =
        reduce_channel(walk.counts, walk.threshold, s.ratio, work.scratch[component], walk.remap);
    work.seen[component] = seen;
    // The runs ascend by value.
    const VALUE_RUN* runs = work.scratch[component]->runs;
    // Absorption zeroes a run's count but leaves its value and place, so the first and last runs
    // still bound what was counted: with -5, 0 and 90 counted, low is -5 and high is 90 even if 90
    // was absorbed. With nothing counted there is no run to read, and both are 0. They are taken
    // here, before another component can refill a shared scratch.
    work.merged.low[component] = seen.values_before ? runs[0].value : 0;
    work.merged.high[component] = seen.values_before ? runs[seen.values_before - 1].value : 0;
}

}  // namespace

void merge_summed_values(REDUCE_CONTEXT* context, const VALUE_COUNTS& counts,
                         const REDUCE_SETTINGS& settings, REDUCE_STATS* stats) {
    REDUCE_TABLES* t = context_tables(context);
    // When this is null, all three components use t->channel. Otherwise Y keeps t->channel, and Cb
    // and Cr take apart[0] and apart[1].
    CHANNEL_SCRATCH* apart = context_tables(context)->bands.channels;
    MERGE_WORK work = {t,
                       &counts,
                       {&t->channel, apart ? apart : &t->channel, apart ? apart + 1 : &t->channel},
                       &settings,
                       {},
                       {}};
    if (apart) {
        run_pieces(context, 3, merge_component, &work);
    } else {
        // One after another, as each reduce_channel() call overwrites the runs and the order that
        // the last one left.
        for (int component = 0; component < 3; ++component)
            merge_component(&work, component);
    }
    // Needs the ranges of all three components, so it follows the last walk.
    choose_count_layout(t, work.merged);
    if (stats) *stats = {work.seen[0], work.seen[1], work.seen[2], 0, false};
}

void merge_values(REDUCE_CONTEXT* context, const REDUCE_SETTINGS& settings, REDUCE_STATS* stats) {
    merge_summed_values(context, sum_band_counts(context), settings, stats);
}

namespace {

int64_t remap_then(REDUCE_CONTEXT* context, PIXEL_YC* pixels, const uint8_t* taking_part, int32_t n,
                   const REDUCE_SETTINGS& settings, int32_t frame, REMAP_HOOK hook) {
    const REMAP_TABLES& remap = context_tables(context)->remap;
    if (settings.time_axis)
        return apply_time_axis(context, pixels, taking_part, n, remap, settings, frame, hook);
    auto stretch = [&](int32_t begin, int32_t end) {
        // Without a place elsewhere the result overwrites the pixels; with one it goes there alone
        // and the pixels stay as they were. The returned pointer tells which.
        PIXEL_YC* to = hook.elsewhere ? hook.elsewhere + begin : nullptr;
        remap_frame(pixels + begin, taking_part ? taking_part + begin : nullptr, end - begin, remap,
                    to, !to);
        return static_cast<const PIXEL_YC*>(to ? to : pixels + begin);
    };
    auto band = [&](int, int32_t begin, int32_t end) {
        work_in_stretches(begin, end, hook, stretch);
    };
    for_each_band(context, n, reduce_band_count(context, n), 1, band);
    return 0;
}

}  // namespace

// Relies on tables that a merge has already filled and, with the time axis on, on a history with
// room for the frame: nothing is reserved here.
int64_t apply_remap(REDUCE_CONTEXT* context, PIXEL_YC* pixels, const uint8_t* taking_part,
                    int32_t n, const REDUCE_SETTINGS& settings, int32_t frame) {
    return remap_then(context, pixels, taking_part, n, settings, frame,
                      {nullptr, nullptr, nullptr});
}

void filter_counted_frame(REDUCE_CONTEXT* context, PIXEL_YC* pixels, const uint8_t* taking_part,
                          int32_t n, const REDUCE_SETTINGS& settings, int32_t frame,
                          REMAP_HOOK hook, REDUCE_STATS* stats) {
    REDUCE_STATS seen;
    merge_values(context, settings, &seen);
    // The history is had after the merge, which leaves no counts for its
    // reserve to clear, so that a front end may learn whether the frame has a
    // mask while it counts.
    REDUCE_SETTINGS used = settings;
    // The reserve is tried only when the time axis is asked for. If it fails, the frame still gets
    // the plain remap, and time_axis_lost reports it.
    used.time_axis =
        settings.time_axis && reserve_context(context, n, true, taking_part != nullptr);
    seen.pixels_held = remap_then(context, pixels, taking_part, n, used, frame, hook);
    seen.time_axis_lost = settings.time_axis && !used.time_axis;
    if (stats) *stats = seen;
}

bool reduce_frame(REDUCE_CONTEXT* context, PIXEL_YC* pixels, const uint8_t* taking_part, int32_t n,
                  const REDUCE_SETTINGS& settings, int32_t frame, REDUCE_STATS* stats) {
    // Returns before stats is written, so the caller's record keeps its old contents.
    if (n <= 0) return true;
    // The one failure passed to the caller, met before a pixel is changed.
    if (!reserve_context(context, n, false, false)) return false;
    count_in_bands(context, pixels, taking_part, n);
    filter_counted_frame(context, pixels, taking_part, n, settings, frame,
                         {nullptr, nullptr, nullptr}, stats);
    return true;
}

}  // namespace varnel
