#include "host/auf2/func_proc_video.h"

#include <cstdint>
#include <exception>

namespace {

EFFECT_INSTANCES module_instances;

}  // namespace

bool process_video(PROC_VIDEO* video, const varnel::REDUCE_SETTINGS& settings,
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
    // An opaque frame, the usual one, goes without a mask: the same, since a
    // frame stored without one took part throughout.
    const bool opaque =
        varnel::rgba_to_yc48(buffers->image, int32_t(n), buffers->pixels, buffers->taking_part);
    const uint8_t* taking_part = opaque ? nullptr : buffers->taking_part;
    if (!varnel::reduce_frame(call.get()->context.get(), buffers->pixels, taking_part, int32_t(n),
                              settings, object.frame, nullptr))
        return false;
    varnel::rgba_from_yc48(buffers->pixels, buffers->image, int32_t(n), buffers->image);
    video->set_image_data(buffers->image, object.width, object.height);
    return true;
}

bool func_proc_video(PROC_VIDEO* video) {
    // Read first and once: the host may write the items again for the next call.
    const varnel::REDUCE_SETTINGS settings = settings_from_items();
    // Nothing may unwind into the host; only bookkeeping memory can throw,
    // before the image is touched.
    try {
        return process_video(video, settings, &module_instances);
    } catch (const std::exception&) {
        return false;
    }
}

void UninitializePlugin(void) {
    release_idle_instances(&module_instances);
}
