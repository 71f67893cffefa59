// A frei0r module named as the filter's, varnel.so, for a folder of its own,
// that loads the real module (the file VARNEL_FREI0R_MODULE names) and hands
// every call on to it, timing its f0r_update: a host such as ffmpeg runs the
// filter unchanged, and the module's own time per frame comes apart from the
// host's decoding, conversions and writing. When an instance is destroyed it
// writes to standard error
//   frei0r timer: CALLS calls after the first, MS ms per call
// the first call, which makes the filter's tables, left out.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#pragma GCC visibility push(default)
extern "C" {
#include <frei0r.h>
}
#pragma GCC visibility pop

namespace {

struct REAL_MODULE {
    decltype(&f0r_init) init;
    decltype(&f0r_deinit) deinit;
    decltype(&f0r_get_plugin_info) get_plugin_info;
    decltype(&f0r_get_param_info) get_param_info;
    decltype(&f0r_construct) construct;
    decltype(&f0r_destruct) destruct;
    decltype(&f0r_set_param_value) set_param_value;
    decltype(&f0r_get_param_value) get_param_value;
    decltype(&f0r_update) update;
};

template <typename FUNCTION>
bool find(void* library, const char* name, FUNCTION* function) {
    *function = reinterpret_cast<FUNCTION>(dlsym(library, name));
    return *function != nullptr;
}

// The real module, loaded by the first call; null when it cannot be.
const REAL_MODULE* real() {
    static const REAL_MODULE* loaded = []() -> const REAL_MODULE* {
        static REAL_MODULE m;
        const char* path = std::getenv("VARNEL_FREI0R_MODULE");
        void* library = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
        const bool found = library && find(library, "f0r_init", &m.init) &&
                           find(library, "f0r_deinit", &m.deinit) &&
                           find(library, "f0r_get_plugin_info", &m.get_plugin_info) &&
                           find(library, "f0r_get_param_info", &m.get_param_info) &&
                           find(library, "f0r_construct", &m.construct) &&
                           find(library, "f0r_destruct", &m.destruct) &&
                           find(library, "f0r_set_param_value", &m.set_param_value) &&
                           find(library, "f0r_get_param_value", &m.get_param_value) &&
                           find(library, "f0r_update", &m.update);
        if (!found)
            std::fprintf(stderr, "frei0r timer: cannot load VARNEL_FREI0R_MODULE (%s): %s\n",
                         path ? path : "unset", library ? "an entry point is missing" : dlerror());
        return found ? &m : nullptr;
    }();
    return loaded;
}

struct TIMED_INSTANCE {
    f0r_instance_t real;
    long calls;
    double ms_after_first;
};

}  // namespace

extern "C" {

int f0r_init() {
    return real() && real()->init();
}

void f0r_deinit() {
    real()->deinit();
}

void f0r_get_plugin_info(f0r_plugin_info_t* info) {
    real()->get_plugin_info(info);
}

void f0r_get_param_info(f0r_param_info_t* info, int index) {
    real()->get_param_info(info, index);
}

f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
    f0r_instance_t instance = real()->construct(width, height);
    return instance ? new TIMED_INSTANCE{instance, 0, 0} : nullptr;
}

void f0r_destruct(f0r_instance_t instance) {
    auto* timed = static_cast<TIMED_INSTANCE*>(instance);
    if (timed->calls > 1)
        std::fprintf(stderr, "frei0r timer: %ld calls after the first, %.3f ms per call\n",
                     timed->calls - 1, timed->ms_after_first / double(timed->calls - 1));
    real()->destruct(timed->real);
    delete timed;
}

void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int index) {
    real()->set_param_value(static_cast<TIMED_INSTANCE*>(instance)->real, param, index);
}

void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int index) {
    real()->get_param_value(static_cast<TIMED_INSTANCE*>(instance)->real, param, index);
}

void f0r_update(f0r_instance_t instance, double time, const uint32_t* in, uint32_t* out) {
    auto* timed = static_cast<TIMED_INSTANCE*>(instance);
    const auto start = std::chrono::steady_clock::now();
    real()->update(timed->real, time, in, out);
    const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - start;
    if (timed->calls++ > 0) timed->ms_after_first += ms.count();
}

}  // extern "C"
