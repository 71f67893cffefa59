// The module's frei0r entry points, its only exports.
#include "host/frei0r/instance.h"
#include "threads/worker_pool.h"

// The header declares the entry points without C linkage of its own.
#pragma GCC visibility push(default)
extern "C" {
#include <frei0r.h>
}
#pragma GCC visibility pop

using varnel::frei0r::FREI0R_INSTANCE;

namespace {

// A part of a version "MAJOR.MINOR": 0 the major number, 1 the minor.
constexpr int version_part(const char* version, int part) {
    while (part > 0 && *version)
        part -= *version++ == '.';
    int number = 0;
    for (; *version >= '0' && *version <= '9'; ++version)
        number = number * 10 + (*version - '0');
    return number;
}

bool is_parameter(int index) {
    return index >= 0 && index < varnel::SETTING_COUNT;
}

FREI0R_INSTANCE* instance_of(f0r_instance_t instance) {
    return static_cast<FREI0R_INSTANCE*>(instance);
}

// The module's worker threads, shared by its instances. Hosts differ in how
// they call f0r_init and f0r_deinit (ffmpeg once each per filter instance,
// the first f0r_deinit while another instance still filters; melt and
// GStreamer f0r_init alone, and MLT unloads the module without f0r_deinit),
// so the pool counts them and ends at the last f0r_deinit; one never ended is
// left to the process's end, and the module stays loaded as long as its
// workers may run.
varnel::MODULE_POOL module_pool;

}  // namespace

extern "C" {

int f0r_init() {
    module_pool.open();
    return 1;
}

void f0r_deinit() {
    module_pool.close();
}

void f0r_get_plugin_info(f0r_plugin_info_t* info) {
    info->name = "varnel";
    info->author = "Varnel developers";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = version_part(VARNEL_VERSION, 0);
    info->minor_version = version_part(VARNEL_VERSION, 1);
    info->num_params = varnel::SETTING_COUNT;
    info->explanation =
        "Merges the rarely held values of Y, Cb and Cr into nearby common ones and holds still "
        "areas steady from frame to frame";
}

void f0r_get_param_info(f0r_param_info_t* info, int index) {
    if (!is_parameter(index)) return;
    info->name = varnel::SETTING_TABLE[index].id;
    info->type = index < varnel::NUMERIC_SETTING_COUNT ? F0R_PARAM_DOUBLE : F0R_PARAM_BOOL;
    info->explanation = varnel::frei0r::parameter_explanation(index);
}

f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
    return varnel::frei0r::make_instance(width, height, module_pool.executor());
}

void f0r_destruct(f0r_instance_t instance) {
    varnel::frei0r::release_instance(instance_of(instance));
}

// Both parameter types are doubles.
void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int index) {
    if (!instance || !param || !is_parameter(index)) return;
    varnel::frei0r::set_parameter(instance_of(instance), index, *static_cast<const double*>(param));
}

void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int index) {
    if (!instance || !param || !is_parameter(index)) return;
    *static_cast<double*>(param) = instance_of(instance)->parameters.value[index];
}

void f0r_update(f0r_instance_t instance, double time, const uint32_t* inframe, uint32_t* outframe) {
    if (!instance || !inframe || !outframe) return;
    // frei0r's RGBA8888 is the bytes R, G, B, A in memory.
    varnel::frei0r::filter_frame(instance_of(instance), time,
                                 reinterpret_cast<const varnel::PIXEL_RGBA*>(inframe),
                                 reinterpret_cast<varnel::PIXEL_RGBA*>(outframe));
}

void f0r_update2(f0r_instance_t instance, double time, const uint32_t* inframe1, const uint32_t*,
                 const uint32_t*, uint32_t* outframe) {
    f0r_update(instance, time, inframe1, outframe);
}

}  // extern "C"
