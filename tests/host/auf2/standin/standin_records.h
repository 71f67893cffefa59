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

// The host's record goes on past effect_id and flag; the stand-in gives it
// room to spare, which the filter must leave alone.
constexpr int OBJECT_INFO_TAIL = 64;

struct OBJECT_INFO {
    int64_t id;
    int32_t frame;
    int32_t frame_total;
    double time;
    double time_total;
    int32_t width;
    int32_t height;
    uint8_t unknown[24];
    int64_t effect_id;
    int32_t flag;
    uint8_t tail[OBJECT_INFO_TAIL];
};

using GET_IMAGE_DATA = void (*)(PIXEL_RGBA* buffer);
using SET_IMAGE_DATA = void (*)(const PIXEL_RGBA* buffer, int width, int height);
// A service the filter has no business calling; the stand-in fills every
// such slot with one that records the call.
using SERVICE = void (*)(void);
constexpr int LATER_SERVICES = 16;

struct PROC_VIDEO {
    const SCENE_INFO* scene;
    const OBJECT_INFO* object;
    GET_IMAGE_DATA get_image_data;
    SET_IMAGE_DATA set_image_data;
    SERVICE later_services[LATER_SERVICES];  // GPU textures and what came after
};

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
    void* func_create;
    void* func_destroy;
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
static_assert(offsetof(OBJECT_INFO, unknown) == 40);
static_assert(offsetof(OBJECT_INFO, effect_id) == 64);
static_assert(offsetof(OBJECT_INFO, flag) == 72);
static_assert(offsetof(OBJECT_INFO, tail) == 76);

static_assert(offsetof(PROC_VIDEO, scene) == 0);
static_assert(offsetof(PROC_VIDEO, object) == 8);
static_assert(offsetof(PROC_VIDEO, get_image_data) == 16);
static_assert(offsetof(PROC_VIDEO, set_image_data) == 24);
static_assert(offsetof(PROC_VIDEO, later_services) == 32);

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
