// The module's one export: the registration table the host builds the
// filter's settings window from.
#pragma once

#include "host/auf/records.h"

#ifdef _WIN32
#define VARNEL_EXPORT __declspec(dllexport)
#else
#define VARNEL_EXPORT __attribute__((visibility("default")))
#endif

extern "C" VARNEL_EXPORT FILTER_DLL* GetFilterTable(void);
