#include "host/auf/func_proc.h"

#include <cstdint>

namespace varnel::auf {

namespace {

// The module's one filter instance: its history lives as long as the module,
// and the host never runs two processing calls at once.
REDUCE_CONTEXT module_context = make_reduce_context();

}  // namespace

REDUCE_SETTINGS settings_from_host(const int* track, const int* check) {
    double numbers[SETTING_COUNT];
    for (int i = 0; i < NUMERIC_SETTING_COUNT; ++i)
        numbers[i] = track[i];
    numbers[SETTING_TIME_AXIS] = check[0] != 0 ? 1 : 0;
    return settings_from_numbers(numbers);
}

BOOL process_frame(FILTER* fp, FILTER_PROC_INFO* fpip, REDUCE_CONTEXT* context) {
    const REDUCE_SETTINGS settings = settings_from_host(fp->track, fp->check);
    // Asked once on every call, before anything can end it.
    const int frame = fp->exfunc->get_frame(fpip->editp);
    if (fpip->max_w <= 0 || fpip->max_h <= 0) return 1;
    const int64_t n = int64_t(fpip->max_w) * fpip->max_h;
    if (n > INT32_MAX || uint64_t(n) > SIZE_MAX / sizeof(PIXEL_YC)) return 0;
    if (!fpip->ycp_edit) return 0;
    return reduce_frame(context, fpip->ycp_edit, nullptr, int32_t(n), settings, frame, nullptr) ? 1
                                                                                                : 0;
}

BOOL func_proc(FILTER* fp, FILTER_PROC_INFO* fpip) {
    return process_frame(fp, fpip, &module_context);
}

void release_module_context() {
    release_reduce_context(&module_context);
}

}  // namespace varnel::auf
