// The successor's filter module as its host finds it: loaded, its exports
// looked up, its setting items sorted. Shared by the host stand-in and the
// module's benchmark, on the host's side of the records.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "standin_records.h"

#ifdef _WIN32
#ifndef NOMINMAX  // the C++ library may have asked already
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace standin {

struct MODULE {
    void* handle;
    GET_FILTER_PLUGIN_TABLE get_table;
    REQUIRED_VERSION required_version;  // the calls around the filter's are optional
    INITIALIZE_PLUGIN initialize;
    UNINITIALIZE_PLUGIN uninitialize;
};

inline void* find_export(void* handle, const char* name) {
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
    return dlsym(handle, name);
#endif
}

// PATH "-" is this program itself, with the filter linked in (native builds).
inline bool load_module(const char* path, MODULE* module, std::string* why) {
#ifdef _WIN32
    module->handle = LoadLibraryA(path);
    if (!module->handle) *why = "LoadLibrary failed with error " + std::to_string(GetLastError());
#else
    module->handle = dlopen(std::strcmp(path, "-") == 0 ? nullptr : path, RTLD_NOW);
    if (!module->handle) *why = dlerror();
#endif
    if (!module->handle) return false;
    module->get_table = reinterpret_cast<GET_FILTER_PLUGIN_TABLE>(
        find_export(module->handle, "GetFilterPluginTable"));
    module->required_version =
        reinterpret_cast<REQUIRED_VERSION>(find_export(module->handle, "RequiredVersion"));
    module->initialize =
        reinterpret_cast<INITIALIZE_PLUGIN>(find_export(module->handle, "InitializePlugin"));
    module->uninitialize =
        reinterpret_cast<UNINITIALIZE_PLUGIN>(find_export(module->handle, "UninitializePlugin"));
    if (!module->get_table) *why = "the module exports no GetFilterPluginTable";
    return module->get_table != nullptr;
}

inline void unload_module(const MODULE& module) {
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(module.handle));
#else
    (void)module;  // the native filter is part of this program
#endif
}

// Whether the module's code is still mapped after unload_module(), found by
// the address of one of its exports.
inline bool still_loaded(const MODULE& module) {
#ifdef _WIN32
    HMODULE found;
    return GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(module.get_table), &found);
#else
    (void)module;  // the native filter is part of this program
    return true;
#endif
}

// How far a table's texts and item list are read: a table that runs past
// them has lost its terminator.
constexpr int LONGEST_TEXT = 256;
constexpr int MOST_ITEMS = 64;

inline bool same_text(const char16_t* text, const char16_t* expected) {
    if (!text) return false;
    int i = 0;
    for (; i < LONGEST_TEXT && expected[i]; ++i)
        if (text[i] != expected[i]) return false;
    return text[i] == 0;
}

// The items as the host sorts them: sliders and check boxes, in table order.
struct ITEMS {
    std::vector<TRACK_ITEM*> tracks;
    std::vector<CHECK_ITEM*> checks;
};

inline ITEMS find_items(const TABLE& table) {
    ITEMS items;
    for (int i = 0; table.items && i < MOST_ITEMS && table.items[i]; ++i) {
        const auto* head = static_cast<const ITEM_HEAD*>(table.items[i]);
        if (same_text(head->type, u"track"))
            items.tracks.push_back(static_cast<TRACK_ITEM*>(table.items[i]));
        if (same_text(head->type, u"check"))
            items.checks.push_back(static_cast<CHECK_ITEM*>(table.items[i]));
    }
    return items;
}

}  // namespace standin
