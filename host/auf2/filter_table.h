// The module's registration table: the filter's name, its setting items and
// its calls, with the flags the running host knows. The host writes the
// items' current values before each call.
#pragma once

#include <cstdint>
#include <mutex>

#include "host/auf2/records.h"
#include "host/windows_module/export.h"
#include "reduce/reduce.h"

// The table of the module, defined with the module's other entry points.
extern "C" VARNEL_EXPORT varnel::auf2::FILTER_PLUGIN_TABLE* GetFilterPluginTable(void);

namespace varnel::auf2 {

// What the module knows of the host it runs in, once the host has told it.
struct HOST_FEATURES {
    uint32_t version;  // 0 until InitializePlugin
    bool user_data;    // the table went out with FILTER_FLAG_USER_DATA
};

// The host as it introduces itself: InitializePlugin with its version, and
// the table asked for, in an order no release promises.
struct HOST_STATE {
    std::mutex lock;  // guards everything below and the table's flags
    HOST_FEATURES features = {0, false};
    bool table_handed_out = false;
};

// The calls the table names besides func_proc_video, which the host makes
// only with FILTER_FLAG_USER_DATA.
struct INSTANCE_CALLS {
    void* (*func_create)(int64_t effect_id);
    void (*func_destroy)(int64_t effect_id, void* userdata);
};

// The flags for a host of `version`: video always; the filter object only
// for a host that knows it (the filter never changes the image's size); user
// data when it goes out.
int32_t table_flags(uint32_t version, bool user_data);

// InitializePlugin: keeps the version, and gives the table, if out already,
// the flags it knows. False below HOST_V2_00.
bool initialize_host(HOST_STATE* host, FILTER_PLUGIN_TABLE* table, uint32_t version);

// GetFilterPluginTable: the first time, fills in the flags for the version
// known by then, with user data only for a host already known to have it
// (one that asks for the table first goes without). The same table each time.
FILTER_PLUGIN_TABLE* hand_out_table(HOST_STATE* host, FILTER_PLUGIN_TABLE* table,
                                    const INSTANCE_CALLS& instance_calls);

HOST_FEATURES host_features(HOST_STATE* host);

// The module's table, its items the ones settings_from_items() reads.
FILTER_PLUGIN_TABLE* module_table();

// The settings from the items as they are now, each read once: a slider's
// value rounded as every front end rounds its numbers, any check byte but 0 on.
REDUCE_SETTINGS settings_from_items();

}  // namespace varnel::auf2
