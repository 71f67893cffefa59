#include "host/auf2/func_proc_video.h"

#include <cstdint>
#include <exception>

#include "scale/rgba8_filter.h"

namespace varnel::auf2 {

namespace {

EFFECT_INSTANCES module_instances;

}  // namespace

bool process_video(PROC_VIDEO* video, const REDUCE_SETTINGS& settings,
                   EFFECT_INSTANCES* instances) {
    const OBJECT_INFO& object = *video->object;
    if (object.width <= 0 || object.height <= 0) return true;
    const int64_t n = int64_t(object.width) * object.height;
    if (n > INT32_MAX) return false;  // more pixels than the core counts

    INSTANCE_CALL call(instances, object.effect_id);
    if (!prepare_instance(instances, call.get(), object.width, object.height, settings.time_axis))
        return false;
    BUFFERS_LOAN loan(instances, size_t(n));
    FRAME_BUFFERS* buffers = loan.get();
    if (!buffers) return false;

    video->get_image_data(buffers->image);
    if (!reduce_rgba_frame(call.get()->context.get(), buffers->image, buffers->image, int32_t(n),
                           settings, object.frame, {buffers->pixels, buffers->taking_part}))
        return false;
    video->set_image_data(buffers->image, object.width, object.height);
    return true;
}

bool func_proc_video(PROC_VIDEO* video) {
    // Read first and once: the host may write the items again for the next call.
    const REDUCE_SETTINGS settings = settings_from_items();
    // Nothing may unwind into the host; only bookkeeping memory can throw,
    // before the image is touched.
    try {
        return process_video(video, settings, &module_instances);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace varnel::auf2

void UninitializePlugin(void) {
    varnel::auf2::release_idle_instances(&varnel::auf2::module_instances);
}
