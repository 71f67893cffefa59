// The host's processing callback.
#pragma once

#include "host/host_records.h"

struct TIME_AXIS_HISTORY;

// Filters the host's image area in place. Non-zero when the frame was done;
// 0, with the image area and the history untouched, when it could not be.
BOOL func_proc(FILTER* fp, FILTER_PROC_INFO* fpip);

// func_proc with the time axis's history given explicitly.
BOOL process_frame(FILTER* fp, FILTER_PROC_INFO* fpip, TIME_AXIS_HISTORY* history);
