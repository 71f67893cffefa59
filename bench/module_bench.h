// The benchmark of a shipped plug-in module, as its host runs it: a Windows
// program loads the module, and this harness times it on the benchmark's
// frame sequences against the plain remapping pass and the literal reference,
// both compiled for the module's own target and run in the same process.
//
// Each host's program supplies a driver that makes the host's calls; the
// harness owns the frames, the timing and the report.
#pragma once

#include "reduce/reduce.h"
#include "scale/rgba8.h"

namespace bench {

// A host that hands its module YC48 pixels to filter in place.
class MODULE_DRIVER {
  public:
    virtual ~MODULE_DRIVER() = default;
    // Filters one frame of width x height pixels in place, as the host's call
    // for frame number `frame` with these settings. False when the module
    // reported a failure.
    virtual bool filter(varnel::PIXEL_YC* pixels, int width, int height,
                        const varnel::REDUCE_SETTINGS& settings, int frame) = 0;
};

// A host that hands its module 8-bit RGBA frames: the module fetches the
// object's image from the host and hands its result back.
class RGBA_MODULE_DRIVER {
  public:
    virtual ~RGBA_MODULE_DRIVER() = default;
    // Filters `image`, width x height pixels, as the host's call for frame
    // number `frame` with these settings; the result stays with the host.
    // False when the module reported a failure or did not hand back a result.
    virtual bool filter(const varnel::PIXEL_RGBA* image, int width, int height,
                        const varnel::REDUCE_SETTINGS& settings, int frame) = 0;
};

// Runs every case and prints ms per frame and the ratios, naming the module
// `module_name`. Returns the program's exit status.
int run_module_bench(const char* module_name, MODULE_DRIVER& module);
// The same on the realistic sequences in RGBA, with the conversions to the
// core's scale and back timed apart.
int run_module_bench(const char* module_name, RGBA_MODULE_DRIVER& module);

}  // namespace bench
