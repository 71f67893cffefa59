#include "host/auf2/func_proc_video.h"

#include <cstddef>
#include <cstring>

#include "frames/hf64_filter.h"
#include "frames/rgba8_filter.h"
#include "host/auf2/host_versions.h"

namespace varnel::auf2 {

namespace {

// A field of a host record at `offset`, or `absent` when the host's record
// of `record_bytes` ends before it. Read through bytes, never through the
// record's type, so that the compiler cannot assume the whole declared
// record is there and load a field ahead of the check.
template <class T>
T field_or(const void* record, size_t record_bytes, size_t offset, T absent) {
    if (offset + sizeof(T) > record_bytes) return absent;
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
    return value;
}

}  // namespace

bool unfiltered_result(const HOST_FEATURES& host) {
    return host.version < HOST_BETA47;
}

VIDEO_CALL read_video_call(const PROC_VIDEO* video, const HOST_FEATURES& host) {
    const OBJECT_INFO* object = video->object;
    const size_t object_bytes = object_info_size(host.version);
    const auto object_field = [&](size_t offset, auto absent) {
        return field_or(object, object_bytes, offset, absent);
    };
    void* token = host.user_data ? field_or<void*>(video, proc_video_size(host.version),
                                                   offsetof(PROC_VIDEO, userdata), nullptr)
                                 : nullptr;
    const int64_t instance_id = token ? int64_t(reinterpret_cast<uintptr_t>(token))
                                      : object_field(offsetof(OBJECT_INFO, effect_id), int64_t(0));
    return {{token != nullptr, instance_id, object_field(offsetof(OBJECT_INFO, id), int64_t(0)),
             object_field(offsetof(OBJECT_INFO, index), int32_t(0))},
            object_field(offsetof(OBJECT_INFO, frame), int32_t(0)),
            object_field(offsetof(OBJECT_INFO, width), int32_t(0)),
            object_field(offsetof(OBJECT_INFO, height), int32_t(0))};
}

namespace {

// The object's image services in the host's own half floats, or null ones
// on a host before beta48, or one that leaves them out.
struct HF64_SERVICES {
    decltype(PROC_VIDEO::get_image_resource_data) get;
    decltype(PROC_VIDEO::set_image_resource_data) set;
};

HF64_SERVICES hf64_services(const PROC_VIDEO* video, const HOST_FEATURES& host) {
    if (host.version < HOST_BETA48) return {nullptr, nullptr};
    const size_t video_bytes = proc_video_size(host.version);
    HF64_SERVICES services = {
        field_or<decltype(HF64_SERVICES::get)>(
            video, video_bytes, offsetof(PROC_VIDEO, get_image_resource_data), nullptr),
        field_or<decltype(HF64_SERVICES::set)>(
            video, video_bytes, offsetof(PROC_VIDEO, set_image_resource_data), nullptr)};
    if (!services.get || !services.set) return {nullptr, nullptr};
    return services;
}

constexpr const char16_t* OBJECT_IMAGE = u"object";

}  // namespace

bool process_video(PROC_VIDEO* video, const REDUCE_SETTINGS& settings, const HOST_FEATURES& host,
                   DRAWN_COPIES* drawn) {
    const VIDEO_CALL call = read_video_call(video, host);
    if (call.width <= 0 || call.height <= 0) return true;
    const bool can_filter = video->get_image_data && video->set_image_data;
    const int64_t n = int64_t(call.width) * call.height;
    // No real host leaves out a service; the core counts at most INT32_MAX pixels.
    if (!can_filter || n > INT32_MAX) return unfiltered_result(host);

    // The host's own pixels, where it hands them over and a row's bytes fit
    // the pitch the services take.
    const int64_t hf64_pitch = int64_t(call.width) * int64_t(sizeof(PIXEL_HF64));
    const HF64_SERVICES hf64 =
        hf64_pitch <= INT32_MAX ? hf64_services(video, host) : HF64_SERVICES{nullptr, nullptr};
    BUFFERS_LOAN loan(drawn, size_t(n), hf64.get ? sizeof(PIXEL_HF64) : sizeof(PIXEL_RGBA));
    FRAME_BUFFERS* buffers = loan.get();
    if (!buffers) return unfiltered_result(host);
    COPY_CALL copy(drawn, call.copy);
    REDUCE_CONTEXT* context = copy.get()->context.get();
    REDUCE_TABLES_LOAN tables(context, buffers->tables);
    if (!prepare_copy(drawn, copy.get(), call.width, call.height, settings.time_axis))
        return unfiltered_result(host);

    // A copy with no room for a history is filtered as a frame with nothing
    // before it, which the time axis would not change.
    REDUCE_SETTINGS used = settings;
    if (copy.get()->goes_without) used.time_axis = false;
    const YC48_WORK work = {buffers->pixels, buffers->taking_part, buffers->remapped};
    if (hf64.get && hf64.get(OBJECT_IMAGE, buffers->image, call.width, call.height, int(hf64_pitch),
                             IMAGE_FORMAT_HF64)) {
        auto* image = static_cast<PIXEL_HF64*>(buffers->image);
        if (!reduce_hf64_frame(context, image, image, int32_t(n), used, call.frame, work))
            return unfiltered_result(host);
        if (hf64.set(OBJECT_IMAGE, image, call.width, call.height, int(hf64_pitch),
                     IMAGE_FORMAT_HF64))
            return true;
        // The frame the history now holds never reached the object.
        drop_history(drawn, copy.get());
        return unfiltered_result(host);
    }
    // The 8-bit services, on every host, when the host's own pixels are not
    // to be had.
    auto* image = static_cast<PIXEL_RGBA*>(buffers->image);
    video->get_image_data(image);
    if (!reduce_rgba_frame(context, image, image, int32_t(n), used, call.frame, work))
        return unfiltered_result(host);
    video->set_image_data(image, call.width, call.height);
    return true;
}

}  // namespace varnel::auf2
