// The benchmark of a shipped plug-in module, as its host runs it: a Windows
// program loads the module, and this harness times it on the benchmark's
// frame sequences against the plain remapping pass and the literal reference,
// both compiled for the module's own target and run in the same process.
//
// Each host's program supplies a MODULE_DRIVER that makes the host's calls;
// the harness owns the frames, the timing and the report.
#pragma once

#include "reduce/reduce.h"

namespace bench {

class MODULE_DRIVER {
  public:
    virtual ~MODULE_DRIVER() = default;
    // Filters one frame of width x height pixels in place, as the host's call
    // for frame number `frame` with these settings. False when the module
    // reported a failure.
    virtual bool filter(varnel::PIXEL_YC* pixels, int width, int height,
                        const varnel::REDUCE_SETTINGS& settings, int frame) = 0;
};

// Runs every case and prints ms per frame and the ratios, naming the module
// `module_name`. Returns the program's exit status.
int run_module_bench(const char* module_name, MODULE_DRIVER& module);

}  // namespace bench
