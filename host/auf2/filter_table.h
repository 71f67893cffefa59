// The module's registration table: the filter's name, its setting items and
// its video call. The host writes the items' current values before each call.
#pragma once

#include "host/auf2/records.h"
#include "reduce/reduce.h"

#ifdef _WIN32
#define VARNEL_EXPORT __declspec(dllexport)
#else
#define VARNEL_EXPORT __attribute__((visibility("default")))
#endif

extern "C" VARNEL_EXPORT FILTER_PLUGIN_TABLE* GetFilterPluginTable(void);

// The settings from the items as they are now, each read once: a slider's
// value rounded as every front end rounds its numbers, any check byte but 0 on.
varnel::REDUCE_SETTINGS settings_from_items();
