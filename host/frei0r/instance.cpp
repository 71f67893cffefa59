/*
 * Creates, configures, runs and frees one effect instance. A frame's time becomes a frame number
 * through the instance's clock; that number, the settings derived from the stored parameters and
 * the two scratch arrays then go to the core, which filters the pixels. The clock and the context
 * carry state from one call to the next, so a frame's result depends on the calls before it.
 */
#include "host/frei0r/instance.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "frames/rgba8_filter.h"

namespace varnel::frei0r {

FREI0R_INSTANCE* make_instance(unsigned width, unsigned height, REDUCE_EXECUTOR executor,
                               const REDUCE_ALLOCATOR* allocator) {
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits, but here gives
    // 4294967296 and is refused.
    const uint64_t n = uint64_t(width) * height;
    if (n > INT32_MAX) return nullptr;
    FREI0R_INSTANCE* instance = new (std::nothrow) FREI0R_INSTANCE;
    if (!instance) return nullptr;
    instance->width = width;
    instance->height = height;
    instance->pixel_count = int32_t(n);
    instance->context = make_reduce_context(allocator);
    set_reduce_executor(&instance->context, executor);
    instance->work = heap_array<PIXEL_YC>(size_t(n));
    instance->taking_part = heap_array<uint8_t>(size_t(n));
    if (instance->work && instance->taking_part) return instance;
    // Either array may be null here; the release also gives back the context made above.
    release_instance(instance);
    return nullptr;
}

void release_instance(FREI0R_INSTANCE* instance) {
    if (!instance) return;
    release_reduce_context(&instance->context);
    delete instance;
}

void set_parameter(FREI0R_INSTANCE* instance, int index, double value) {
    // Stored before the early return, so that a later value outside the range still takes effect
    // without a second note.
    instance->parameters.value[index] = accepted_value(index, value);
    if (instance->told_outside[index]) return;
    const std::string note = outside_range_note(index, value);
    if (note.empty()) return;
    std::fprintf(stderr, "%s\n", note.c_str());
    instance->told_outside[index] = true;
}

void filter_frame(FREI0R_INSTANCE* instance, double time, const PIXEL_RGBA* in, PIXEL_RGBA* out) {
    const REDUCE_SETTINGS settings = settings_from_parameters(instance->parameters);
    // The clock sees every frame, so that turning the time axis on again
    // finds it in step.
    const int32_t frame = next_frame(&instance->clock, time);
    const int32_t n = instance->pixel_count;
    if (n == 0) return;
    REDUCE_STATS stats;
    if (!reduce_rgba_frame(&instance->context, in, out, n, settings, frame,
                           {instance->work.get(), instance->taking_part.get()}, &stats)) {
        std::memcpy(out, in, size_t(n) * sizeof(PIXEL_RGBA));
        return;
    }
    if (stats.time_axis_lost && !instance->told_time_axis_lost) {
        std::fprintf(stderr,
                     "varnel: not enough memory for the time axis at %ux%u; filtering without "
                     "it\n",
                     instance->width, instance->height);
        instance->told_time_axis_lost = true;
    }
}

}  // namespace varnel::frei0r
