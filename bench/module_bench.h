// The benchmark of a shipped plug-in module, as its host runs it: a Windows
// program loads the module, and this harness times it on the benchmark's
// frame sequences against the plain remapping pass and the literal reference,
// both compiled for the module's own target and run in the same process.
//
// Each host's program supplies a driver that makes the host's calls; the
// harness owns the frames, the timing and the report.
#pragma once

#include "reduce/reduce.h"
#include "scale/hf64.h"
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
    // Milliseconds the host's own copies of the image in and out have taken
    // in all calls so far, which are not the module's work.
    virtual double host_copies_ms() const = 0;
    // A host that can also hand over its own half floats: the same call for
    // `image`, the same frame in half floats, as such a host makes it. The
    // harness then times both ways in the same rounds.
    virtual bool offers_hf64() const { return false; }
    virtual bool filter_hf64(const varnel::PIXEL_HF64*, int, int, const varnel::REDUCE_SETTINGS&,
                             int) {
        return false;
    }
};

// What a run covers: `threads` names the thread count in the lines
// "figure|module|frames|pass|threads|ms" that bench/thread_table.sh collates;
// the literal reference is timed only `with_literal`, since it takes seconds
// and runs on one thread whatever the count.
struct RUN_LABEL {
    const char* threads;
    bool with_literal;
};

// Runs every case, synthetic and the camera footage when VARNEL_BENCH_FOOTAGE
// names bench/footage.sh's folder, and prints ms per frame and the ratios,
// naming the module `module_name`. Returns the program's exit status.
int run_module_bench(const char* module_name, MODULE_DRIVER& module, const RUN_LABEL& label);
// The same on the realistic sequences and the footage in RGBA, with the
// conversions to the core's scale and back timed apart, and the module's own
// work apart from the host's copies; with a host that offers half floats,
// the same frames in them too, against the 8-bit calls.
int run_module_bench(const char* module_name, RGBA_MODULE_DRIVER& module, const RUN_LABEL& label);

}  // namespace bench
