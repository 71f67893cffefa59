// The module's registration table: the filter's name, its setting items and
// its video call. The host writes the items' current values before each call.
#pragma once

#include "host/auf2/records.h"
#include "host/windows_module/export.h"
#include "reduce/reduce.h"

extern "C" VARNEL_EXPORT varnel::auf2::FILTER_PLUGIN_TABLE* GetFilterPluginTable(void);

namespace varnel::auf2 {

// The settings from the items as they are now, each read once: a slider's
// value rounded as every front end rounds its numbers, any check byte but 0 on.
REDUCE_SETTINGS settings_from_items();

}  // namespace varnel::auf2
