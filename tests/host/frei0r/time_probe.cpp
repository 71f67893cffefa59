// A frei0r filter for the tests, "timeprobe": it passes each frame as it
// came, appends the time the host gave it, one line each, to the file
// "times" in the folder the host runs in, and the frame's bytes to the file
// "frames", so that a test sees what a host hands a plug-in at its place in
// a filter graph.
#include <cstdio>
#include <cstring>

#pragma GCC visibility push(default)
extern "C" {
#include <frei0r.h>
}
#pragma GCC visibility pop

namespace {

struct PROBE {
    unsigned width, height;
};

}  // namespace

extern "C" {

int f0r_init() {
    return 1;
}

void f0r_deinit() {}

void f0r_get_plugin_info(f0r_plugin_info_t* info) {
    info->name = "timeprobe";
    info->author = "Varnel developers";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = 1;
    info->minor_version = 0;
    info->num_params = 0;
    info->explanation = "Writes the time and the bytes of each frame to the files times and frames";
}

void f0r_get_param_info(f0r_param_info_t*, int) {}

f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
    return new PROBE{width, height};
}

void f0r_destruct(f0r_instance_t instance) {
    delete static_cast<PROBE*>(instance);
}

void f0r_set_param_value(f0r_instance_t, f0r_param_t, int) {}

void f0r_get_param_value(f0r_instance_t, f0r_param_t, int) {}

void f0r_update(f0r_instance_t instance, double time, const uint32_t* inframe, uint32_t* outframe) {
    const PROBE* probe = static_cast<const PROBE*>(instance);
    const size_t bytes = size_t(probe->width) * probe->height * 4;
    std::memcpy(outframe, inframe, bytes);
    if (FILE* times = std::fopen("times", "a")) {
        std::fprintf(times, "%.17g\n", time);
        std::fclose(times);
    }
    if (FILE* frames = std::fopen("frames", "ab")) {
        std::fwrite(inframe, 1, bytes, frames);
        std::fclose(frames);
    }
}

}  // extern "C"
