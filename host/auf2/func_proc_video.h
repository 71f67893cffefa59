// The host's video call, and the module's effect instances behind it.
#pragma once

#include "host/auf2/effect_instances.h"
#include "host/auf2/filter_table.h"
#include "host/auf2/records.h"
#include "host/windows_module/export.h"

namespace varnel::auf2 {

// Filters the object's image with the settings of the items. False, with the
// image left as it was, when the memory cannot be had.
bool func_proc_video(PROC_VIDEO* video);

// func_proc_video with the settings and the instances given explicitly.
bool process_video(PROC_VIDEO* video, const REDUCE_SETTINGS& settings, EFFECT_INSTANCES* instances);

}  // namespace varnel::auf2

// Called by the host once before it unloads the module: every context goes.
extern "C" VARNEL_EXPORT void UninitializePlugin(void);
