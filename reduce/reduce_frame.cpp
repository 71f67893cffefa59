// One frame through the filter: the three merge passes, then the time axis or
// a plain remap.
#include "reduce/context.h"
#include "reduce/count_kernels.h"
#include "reduce/reduce.h"
#include "reduce/reduce_channel.h"
#include "reduce/remap.h"
#include "reduce/time_axis.h"

namespace varnel {

void merge_values(REDUCE_CONTEXT* context, const REDUCE_SETTINGS& settings, REDUCE_STATS* stats) {
    REDUCE_TABLES* t = context_tables(context);
    const int ratio = settings.ratio;
    const REDUCE_STATS seen = {
        reduce_channel(t->counts.y, settings.threshold_y, ratio, &t->channel, t->remap.y),
        reduce_channel(t->counts.cb, settings.threshold_cb, ratio, &t->channel, t->remap.cb),
        reduce_channel(t->counts.cr, settings.threshold_cr, ratio, &t->channel, t->remap.cr), 0,
        false};
    if (stats) *stats = seen;
}

int64_t apply_remap(REDUCE_CONTEXT* context, PIXEL_YC* pixels, const uint8_t* taking_part,
                    int32_t n, const REDUCE_SETTINGS& settings, int32_t frame) {
    const REMAP_TABLES& remap = context_tables(context)->remap;
    if (settings.time_axis)
        return apply_time_axis(pixels, taking_part, n, remap, settings, frame,
                               &context->state->history);
    remap_frame(pixels, taking_part, n, remap, nullptr);
    return 0;
}

bool reduce_frame(REDUCE_CONTEXT* context, PIXEL_YC* pixels, const uint8_t* taking_part, int32_t n,
                  const REDUCE_SETTINGS& settings, int32_t frame, REDUCE_STATS* stats) {
    if (n <= 0) return true;
    if (!reserve_context(context, n, false, false)) return false;
    REDUCE_SETTINGS used = settings;
    used.time_axis =
        settings.time_axis && reserve_context(context, n, true, taking_part != nullptr);
    count_values(pixels, taking_part, n, context_counts(context));
    REDUCE_STATS seen;
    merge_values(context, used, &seen);
    seen.pixels_held = apply_remap(context, pixels, taking_part, n, used, frame);
    seen.time_axis_lost = settings.time_axis && !used.time_axis;
    if (stats) *stats = seen;
    return true;
}

}  // namespace varnel
