// The successor host's records as the stand-in host knows them, declared on
// their own from the host's published layout (not taken from the module's
// headers, so that a wrong declaration on either side shows up as a
// difference). Text is UTF-16, as char16_t: wchar_t is 4 bytes on Linux.
#pragma once

#include <cstddef>
#include <cstdint>

namespace standin {

struct PIXEL_RGBA {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;
};

struct SCENE_INFO {
    int width;
    int height;
    int rate;
    int scale;
    int sample_rate;
};

// The object record of the newest host; older ones hand over a part of it
// from the start (host_release() below).
struct OBJECT_INFO {
    int64_t id;
    int32_t frame;
    int32_t frame_total;
    double time;
    double time_total;
    int32_t width;
    int32_t height;
    int64_t sample_index;
    int64_t sample_total;
    int32_t sample_num;
    int32_t channel_num;
    int64_t effect_id;
    int32_t flag;
    int32_t layer;
    int32_t index;
    int32_t num;
    int32_t frame_s;
    int32_t frame_e;
    int32_t effect_layer;
    int32_t origin_frame;
};

// Four binary16 numbers, premultiplied by alpha: the host's own pixels.
struct PIXEL_HF64 {
    uint16_t r;
    uint16_t g;
    uint16_t b;
    uint16_t a;
};

// The pixel formats of the image resource services.
constexpr int32_t FORMAT_HF64 = 10;
constexpr int32_t FORMAT_PA64 = 11;  // four 16-bit integers, 65535 is 1.0, premultiplied

using GET_IMAGE_DATA = void (*)(PIXEL_RGBA* buffer);
using SET_IMAGE_DATA = void (*)(const PIXEL_RGBA* buffer, int width, int height);
// A service the filter has no business calling; the stand-in fills every
// such slot with one that records the call.
using SERVICE = void (*)(void);
constexpr int LATER_SERVICES = 34;
// The slot of the instance's user data, not a service.
constexpr int USERDATA_SLOT = 31;
// The image resource services from beta48 on: a resource's size, and its
// pixels read and written with a pitch.
constexpr int RESOURCE_SIZE_SLOT = 26;
constexpr int RESOURCE_READ_SLOT = 27;
constexpr int RESOURCE_WRITE_SLOT = 28;
constexpr uint32_t HOST_BETA48 = 2004800;
using GET_RESOURCE_SIZE = bool (*)(const char16_t* name, int* width, int* height);
using GET_RESOURCE_DATA = bool (*)(const char16_t* name, void* buffer, int width, int height,
                                   int pitch, int32_t format);
using SET_RESOURCE_DATA = bool (*)(const char16_t* name, const void* buffer, int width, int height,
                                   int pitch, int32_t format);

// The video call's record of the newest host, shortened like the object's.
struct PROC_VIDEO {
    const SCENE_INFO* scene;
    const OBJECT_INFO* object;
    GET_IMAGE_DATA get_image_data;
    SET_IMAGE_DATA set_image_data;
    // GPU textures, drawing, resources, item data, the user data, a
    // resource's release and exec_effect.
    SERVICE later_services[LATER_SERVICES];
};

// A host release: its version number and the bytes of the two records it
// hands over.
struct HOST_RELEASE {
    uint32_t version;
    int object_bytes;
    int video_bytes;
};

// The releases at which a record grew, oldest first.
constexpr HOST_RELEASE HOST_RELEASES[] = {
    {2001400, 64, 32},    // beta14, the first with filter plug-ins
    {2001801, 72, 32},    // beta18a: effect_id
    {2002100, 72, 48},    // beta21: texture getters
    {2002600, 80, 48},    // beta26: the object's flag
    {2004600, 88, 152},   // beta46: layer, index, num; drawing services
    {2004700, 88, 224},   // beta47
    {2004800, 88, 264},   // beta48
    {2005000, 96, 264},   // beta50: the object's first and last frames
    {2005100, 96, 272},   // beta51: a font getter
    {2010200, 96, 288},   // v2.1.2: item data size, userdata
    {2010300, 104, 288},  // v2.1.3: effect_layer
    {2010400, 104, 304},  // v2.1.4
    {2010500, 104, 304},  // v2.1.5: origin_frame in the padding
};

// The release a host of `version` is, the newest for newer ones; null below
// the first.
inline const HOST_RELEASE* host_release(uint32_t version) {
    const HOST_RELEASE* found = nullptr;
    for (const HOST_RELEASE& release : HOST_RELEASES)
        if (version >= release.version) found = &release;
    return found;
}

constexpr int32_t TABLE_FLAG_USER_DATA = 16;

// The part every setting item begins with.
struct ITEM_HEAD {
    const char16_t* type;
    const char16_t* name;
};

struct TRACK_ITEM {
    const char16_t* type;
    const char16_t* name;
    double value;
    double min;
    double max;
    double step;
};

struct CHECK_ITEM {
    const char16_t* type;
    const char16_t* name;
    bool value;
};

struct TABLE {
    int32_t flag;
    const char16_t* name;
    const char16_t* label;
    const char16_t* information;
    void** items;
    bool (*func_proc_video)(PROC_VIDEO* video);
    void* func_proc_audio;
    void* (*func_create)(int64_t effect_id);
    void (*func_destroy)(int64_t effect_id, void* userdata);
};

using GET_FILTER_PLUGIN_TABLE = TABLE* (*)(void);
using INITIALIZE_PLUGIN = bool (*)(uint32_t host_version);
using UNINITIALIZE_PLUGIN = void (*)(void);
using REQUIRED_VERSION = uint32_t (*)(void);

static_assert(sizeof(void*) == 8 && sizeof(char16_t) == 2 && sizeof(bool) == 1);
static_assert(sizeof(PIXEL_RGBA) == 4);
static_assert(offsetof(PIXEL_RGBA, r) == 0 && offsetof(PIXEL_RGBA, g) == 1);
static_assert(offsetof(PIXEL_RGBA, b) == 2 && offsetof(PIXEL_RGBA, a) == 3);

static_assert(offsetof(SCENE_INFO, width) == 0);
static_assert(offsetof(SCENE_INFO, height) == 4);
static_assert(offsetof(SCENE_INFO, rate) == 8);
static_assert(offsetof(SCENE_INFO, scale) == 12);
static_assert(offsetof(SCENE_INFO, sample_rate) == 16);

static_assert(offsetof(OBJECT_INFO, id) == 0);
static_assert(offsetof(OBJECT_INFO, frame) == 8);
static_assert(offsetof(OBJECT_INFO, frame_total) == 12);
static_assert(offsetof(OBJECT_INFO, time) == 16);
static_assert(offsetof(OBJECT_INFO, time_total) == 24);
static_assert(offsetof(OBJECT_INFO, width) == 32);
static_assert(offsetof(OBJECT_INFO, height) == 36);
static_assert(offsetof(OBJECT_INFO, sample_index) == 40);
static_assert(offsetof(OBJECT_INFO, sample_total) == 48);
static_assert(offsetof(OBJECT_INFO, sample_num) == 56);
static_assert(offsetof(OBJECT_INFO, channel_num) == 60);
static_assert(offsetof(OBJECT_INFO, effect_id) == 64);
static_assert(offsetof(OBJECT_INFO, flag) == 72);
static_assert(offsetof(OBJECT_INFO, layer) == 76);
static_assert(offsetof(OBJECT_INFO, index) == 80);
static_assert(offsetof(OBJECT_INFO, num) == 84);
static_assert(offsetof(OBJECT_INFO, frame_s) == 88);
static_assert(offsetof(OBJECT_INFO, frame_e) == 92);
static_assert(offsetof(OBJECT_INFO, effect_layer) == 96);
static_assert(offsetof(OBJECT_INFO, origin_frame) == 100);
static_assert(sizeof(OBJECT_INFO) == 104);

static_assert(offsetof(PROC_VIDEO, scene) == 0);
static_assert(offsetof(PROC_VIDEO, object) == 8);
static_assert(offsetof(PROC_VIDEO, get_image_data) == 16);
static_assert(offsetof(PROC_VIDEO, set_image_data) == 24);
static_assert(offsetof(PROC_VIDEO, later_services) == 32);
static_assert(offsetof(PROC_VIDEO, later_services) + USERDATA_SLOT * sizeof(SERVICE) == 280);
static_assert(offsetof(PROC_VIDEO, later_services) + RESOURCE_SIZE_SLOT * sizeof(SERVICE) == 240);
static_assert(offsetof(PROC_VIDEO, later_services) + RESOURCE_READ_SLOT * sizeof(SERVICE) == 248);
static_assert(offsetof(PROC_VIDEO, later_services) + RESOURCE_WRITE_SLOT * sizeof(SERVICE) == 256);
static_assert(sizeof(PIXEL_HF64) == 8);
static_assert(sizeof(PROC_VIDEO) == 304);

static_assert(offsetof(ITEM_HEAD, type) == 0 && offsetof(ITEM_HEAD, name) == 8);

static_assert(offsetof(TRACK_ITEM, type) == 0);
static_assert(offsetof(TRACK_ITEM, name) == 8);
static_assert(offsetof(TRACK_ITEM, value) == 16);
static_assert(offsetof(TRACK_ITEM, min) == 24);
static_assert(offsetof(TRACK_ITEM, max) == 32);
static_assert(offsetof(TRACK_ITEM, step) == 40);
static_assert(sizeof(TRACK_ITEM) == 48);

static_assert(offsetof(CHECK_ITEM, type) == 0);
static_assert(offsetof(CHECK_ITEM, name) == 8);
static_assert(offsetof(CHECK_ITEM, value) == 16);
static_assert(sizeof(CHECK_ITEM) == 24);

static_assert(offsetof(TABLE, flag) == 0);
static_assert(offsetof(TABLE, name) == 8);
static_assert(offsetof(TABLE, label) == 16);
static_assert(offsetof(TABLE, information) == 24);
static_assert(offsetof(TABLE, items) == 32);
static_assert(offsetof(TABLE, func_proc_video) == 40);
static_assert(offsetof(TABLE, func_proc_audio) == 48);
static_assert(offsetof(TABLE, func_create) == 56);
static_assert(offsetof(TABLE, func_destroy) == 64);
static_assert(sizeof(TABLE) == 72);

}  // namespace standin
