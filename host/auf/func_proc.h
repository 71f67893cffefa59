// The host's processing callback, and the module's context behind it.
#pragma once

#include "host/auf/records.h"

namespace varnel::auf {

// Filters the host's image area in place. Non-zero when the frame was done;
// 0, with the image area untouched, when it could not be.
BOOL func_proc(FILTER* fp, FILTER_PROC_INFO* fpip);

// func_proc with the filter's context given explicitly.
BOOL process_frame(FILTER* fp, FILTER_PROC_INFO* fpip, REDUCE_CONTEXT* context);

// The settings from the host's four tracks, in the order it shows them, as
// they come, whatever the sliders' ranges, and its check, on when non-zero.
REDUCE_SETTINGS settings_from_host(const int* track, const int* check);

// Releases the module's context, when the module is unloaded.
void release_module_context();

}  // namespace varnel::auf
