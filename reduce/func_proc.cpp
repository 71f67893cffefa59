#include "reduce/func_proc.h"

#include <cstdint>

#include "reduce/reduce_frame.h"
#include "reduce/time_axis.h"

namespace {

// The frames this module has output, for the time axis. They live as long as
// the module; the host never runs two processing calls at once.
TIME_AXIS_HISTORY module_history = EMPTY_HISTORY;

}  // namespace

BOOL process_frame(FILTER* fp, FILTER_PROC_INFO* fpip, TIME_AXIS_HISTORY* history) {
    const REDUCE_SETTINGS settings = settings_from_tracks(fp->track);
    // Asked once on every call, before anything can end it.
    const int frame = fp->exfunc->get_frame(fpip->editp);
    if (fpip->max_w <= 0 || fpip->max_h <= 0) return 1;
    const int64_t n = int64_t(fpip->max_w) * fpip->max_h;
    if (n > INT32_MAX || uint64_t(n) > SIZE_MAX / sizeof(PIXEL_YC)) return 0;
    if (!fpip->ycp_edit) return 0;
    TIME_AXIS_HISTORY* used = fp->check[0] ? history : nullptr;
    return reduce_frame(fpip->ycp_edit, int32_t(n), settings, frame, used, nullptr) ? 1 : 0;
}

BOOL func_proc(FILTER* fp, FILTER_PROC_INFO* fpip) {
    return process_frame(fp, fpip, &module_history);
}
