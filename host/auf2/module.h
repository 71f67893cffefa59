// The module's entry points, which the host finds by name, and the state
// behind them: the host as it introduced itself and the copies' histories.
#pragma once

#include <cstdint>

#include "host/auf2/drawn_copies.h"
#include "host/auf2/filter_table.h"
#include "host/auf2/records.h"
#include "host/windows_module/export.h"

extern "C" {

// The lowest host version the module asks for: any release of the successor
// host. Kept that low because the version numbers' encoding is the host's
// plug-ins' custom, not a rule the host states.
VARNEL_EXPORT uint32_t RequiredVersion(void);

// Keeps the host's version, which decides what the module reads of the
// host's records and which flags its table carries; false below
// RequiredVersion(), for hosts that do not ask for it.
VARNEL_EXPORT bool InitializePlugin(uint32_t host_version);

// Called by the host once before it unloads the module: every idle copy and
// work buffer goes. An instance destroyed after it finds nothing left.
VARNEL_EXPORT void UninitializePlugin(void);
}

namespace varnel::auf2 {

// The table's calls, with the module's state.
bool func_proc_video(PROC_VIDEO* video);
void* func_create(int64_t effect_id);
void func_destroy(int64_t effect_id, void* userdata);

}  // namespace varnel::auf2
