// The module's one export: the registration table the host builds the
// filter's settings window from.
#pragma once

#include "host/auf/records.h"
#include "host/windows_module/export.h"

extern "C" VARNEL_EXPORT varnel::auf::FILTER_DLL* GetFilterTable(void);
