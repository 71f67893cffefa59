// The 32-bit host's filter module as the host finds it: loaded and its one
// export looked up. Shared by the host stand-in and the module's benchmark.
#pragma once

#include <cstring>
#include <string>

#include "standin_records.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace standin {

// MODULE "-" is this program itself, with the filter linked in (native
// builds). Null, with `why` said, when the module or its export is missing.
inline GET_FILTER_TABLE find_filter_table_export(const char* module, std::string* why) {
#ifdef _WIN32
    HMODULE handle = LoadLibraryA(module);
    if (!handle) {
        *why = "LoadLibrary failed with error " + std::to_string(GetLastError());
        return nullptr;
    }
    FARPROC address = GetProcAddress(handle, "GetFilterTable");
    if (!address) *why = "the module exports no GetFilterTable";
    return reinterpret_cast<GET_FILTER_TABLE>(reinterpret_cast<void (*)(void)>(address));
#else
    void* handle = dlopen(std::strcmp(module, "-") == 0 ? nullptr : module, RTLD_NOW);
    void* address = handle ? dlsym(handle, "GetFilterTable") : nullptr;
    if (!address) *why = dlerror();
    return reinterpret_cast<GET_FILTER_TABLE>(address);
#endif
}

}  // namespace standin
