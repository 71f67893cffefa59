// The successor host's filter plug-in records, declared from its published
// binary layout for x86-64 Windows.
//
// Its text is UTF-16. It is declared as char16_t, which is 2 bytes on every
// platform, so that the native build (where wchar_t is 4 bytes) hands out the
// same texts as the module. Fields the filter never touches are kept as
// untyped pointers or reserved bytes of the right size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scale/rgba8.h"

namespace varnel::auf2 {

static_assert(sizeof(void*) == 8, "the successor host is a 64-bit program");
static_assert(sizeof(bool) == 1 && sizeof(double) == 8 && sizeof(int) == 4);

// One pixel of the host's image: r, g, b, a bytes in that order.
using PIXEL_RGBA = varnel::PIXEL_RGBA;
static_assert(offsetof(PIXEL_RGBA, r) == 0 && offsetof(PIXEL_RGBA, g) == 1);
static_assert(offsetof(PIXEL_RGBA, b) == 2 && offsetof(PIXEL_RGBA, a) == 3);

struct SCENE_INFO {
    int width;
    int height;
    int rate;  // frames per second = rate / scale
    int scale;
    int sample_rate;
};

// The object being filtered. The host's record is longer; only this part is
// ever read.
struct OBJECT_INFO {
    int64_t id;
    int32_t frame;  // the current frame, counted from the object's start
    int32_t frame_total;
    double time;
    double time_total;
    int32_t width;  // the current image's size
    int32_t height;
    uint8_t reserved[24];
    int64_t effect_id;  // this effect instance inside the object, unique while the host runs
    int32_t flag;       // 1: applied as a filter object
};

// What the host hands to each video call. Its GPU services and later ones
// follow set_image_data; the filter uses none of them.
struct PROC_VIDEO {
    const SCENE_INFO* scene;
    const OBJECT_INFO* object;
    // Copies the object's image, width * height pixels, rows top to bottom.
    void (*get_image_data)(PIXEL_RGBA* buffer);
    // Replaces the object's image; a filter object keeps its size.
    void (*set_image_data)(const PIXEL_RGBA* buffer, int width, int height);
};

// A slider. The host writes the current value before each call; its initial
// content is the default.
struct FILTER_ITEM_TRACK {
    const char16_t* type;  // u"track"
    const char16_t* name;
    double value;
    double minimum;
    double maximum;
    double step;  // 1 for whole numbers
};

// A check box, written by the host like a slider.
struct FILTER_ITEM_CHECK {
    const char16_t* type;  // u"check"
    const char16_t* name;
    // The host's bool, read as its byte: anything but 0 is on.
    uint8_t value;
};

struct FILTER_PLUGIN_TABLE {
    int32_t flag;
    const char16_t* name;
    const char16_t* label;  // the menu group; null for the host's default
    const char16_t* information;
    void** items;  // the setting items, null-terminated
    bool (*func_proc_video)(PROC_VIDEO* video);
    void* func_proc_audio;
    // Read only with flag 16 (per-instance user data), which the filter does
    // not set, so that hosts too old for it load the filter as well.
    void* func_create;
    void* func_destroy;
};

constexpr int32_t FILTER_FLAG_VIDEO = 1;
constexpr int32_t FILTER_FLAG_FILTER_OBJECT = 8;  // usable as a filter object; keeps the size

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
static_assert(offsetof(OBJECT_INFO, reserved) == 40);
static_assert(offsetof(OBJECT_INFO, effect_id) == 64);
static_assert(offsetof(OBJECT_INFO, flag) == 72);

static_assert(offsetof(PROC_VIDEO, scene) == 0);
static_assert(offsetof(PROC_VIDEO, object) == 8);
static_assert(offsetof(PROC_VIDEO, get_image_data) == 16);
static_assert(offsetof(PROC_VIDEO, set_image_data) == 24);

static_assert(offsetof(FILTER_ITEM_TRACK, type) == 0);
static_assert(offsetof(FILTER_ITEM_TRACK, name) == 8);
static_assert(offsetof(FILTER_ITEM_TRACK, value) == 16);
static_assert(offsetof(FILTER_ITEM_TRACK, minimum) == 24);
static_assert(offsetof(FILTER_ITEM_TRACK, maximum) == 32);
static_assert(offsetof(FILTER_ITEM_TRACK, step) == 40);
static_assert(sizeof(FILTER_ITEM_TRACK) == 48);

static_assert(offsetof(FILTER_ITEM_CHECK, type) == 0);
static_assert(offsetof(FILTER_ITEM_CHECK, name) == 8);
static_assert(offsetof(FILTER_ITEM_CHECK, value) == 16);
static_assert(sizeof(FILTER_ITEM_CHECK) == 24);

static_assert(offsetof(FILTER_PLUGIN_TABLE, flag) == 0);
static_assert(offsetof(FILTER_PLUGIN_TABLE, name) == 8);
static_assert(offsetof(FILTER_PLUGIN_TABLE, label) == 16);
static_assert(offsetof(FILTER_PLUGIN_TABLE, information) == 24);
static_assert(offsetof(FILTER_PLUGIN_TABLE, items) == 32);
static_assert(offsetof(FILTER_PLUGIN_TABLE, func_proc_video) == 40);
static_assert(offsetof(FILTER_PLUGIN_TABLE, func_proc_audio) == 48);
static_assert(offsetof(FILTER_PLUGIN_TABLE, func_create) == 56);
static_assert(offsetof(FILTER_PLUGIN_TABLE, func_destroy) == 64);
static_assert(sizeof(FILTER_PLUGIN_TABLE) == 72);

}  // namespace varnel::auf2
