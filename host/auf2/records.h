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

#include "scale/hf64.h"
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

// The object being filtered, as the newest host lays it out. Older hosts
// hand over a shorter record: only the fields up to channel_num are there on
// every host, and the rest is read only on a host that has it (see
// host_versions.h).
struct OBJECT_INFO {
    int64_t id;     // the object being drawn, unique while the host runs
    int32_t frame;  // the current frame, counted from the object's start
    int32_t frame_total;
    double time;
    double time_total;
    int32_t width;  // the current image's size
    int32_t height;
    int64_t sample_index;  // audio only, as are the next three
    int64_t sample_total;
    int32_t sample_num;
    int32_t channel_num;
    int64_t effect_id;  // this effect instance, unique while the host runs
    int32_t flag;       // 1: applied as a filter object
    int32_t layer;      // the drawn object's layer
    int32_t index;      // which of the drawn object's individual parts this call is for
    int32_t num;        // how many parts: 1 for a single object, 0 when not known in advance
    int32_t frame_s;    // the object's first and last frames on the scene's timeline
    int32_t frame_e;
    int32_t effect_layer;  // the layer of the object that owns this effect
    int32_t origin_frame;  // the scene frame the current rendering started from
};

// One pixel of the host's own image: four binary16 numbers r, g, b, a,
// premultiplied by alpha.
using PIXEL_HF64 = varnel::PIXEL_HF64;

// The pixel formats of the image resource services, by the number the host
// gives each.
constexpr int32_t IMAGE_FORMAT_HF64 = 10;
constexpr int32_t IMAGE_FORMAT_PA64 = 11;  // four 16-bit integers, premultiplied
constexpr int32_t IMAGE_FORMAT_RGBA = 28;  // PIXEL_RGBA

// What the host hands to each video call, as the newest host lays it out;
// older hosts hand over a shorter record. The filter calls only the image
// services; the GPU and drawing services between them are kept as untyped
// slots.
struct PROC_VIDEO {
    const SCENE_INFO* scene;
    const OBJECT_INFO* object;
    // Copies the object's image, width * height pixels, rows top to bottom.
    void (*get_image_data)(PIXEL_RGBA* buffer);
    // Replaces the object's image; a filter object keeps its size.
    void (*set_image_data)(const PIXEL_RGBA* buffer, int width, int height);
    void* texture_services[2];
    void* edit;
    void* param;
    void* drawing_services[11];
    void* resource_services[9];
    void* shader_data_services[2];
    // An image resource's size, and its pixels read into or written from a
    // buffer of `pitch` bytes a row in `format`; u"object" (or null) names
    // the object's image. False when they fail; a read fails unless the size
    // is the resource's.
    bool (*get_image_resource_size)(const char16_t* name, int* width, int* height);
    bool (*get_image_resource_data)(const char16_t* name, void* buffer, int width, int height,
                                    int pitch, int32_t format);
    bool (*set_image_resource_data)(const char16_t* name, const void* buffer, int width, int height,
                                    int pitch, int32_t format);
    void* font_service;  // withdrawn again by the host that brought it
    void* set_filter_item_data_size;
    void* userdata;  // what func_create returned for this instance, with user data
    void* release_image_resource;
    void* exec_effect;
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
    // Read by hosts that know user data, and only with FILTER_FLAG_USER_DATA:
    // the host keeps what func_create returns for the new instance and hands
    // it to every call and, once the instance is gone, to func_destroy.
    void* (*func_create)(int64_t effect_id);
    void (*func_destroy)(int64_t effect_id, void* userdata);
};

constexpr int32_t FILTER_FLAG_VIDEO = 1;
constexpr int32_t FILTER_FLAG_FILTER_OBJECT = 8;  // usable as a filter object; keeps the size
constexpr int32_t FILTER_FLAG_USER_DATA = 16;     // func_create and func_destroy are there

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
static_assert(offsetof(PROC_VIDEO, texture_services) == 32);
static_assert(offsetof(PROC_VIDEO, edit) == 48);
static_assert(offsetof(PROC_VIDEO, param) == 56);
static_assert(offsetof(PROC_VIDEO, drawing_services) == 64);
static_assert(offsetof(PROC_VIDEO, resource_services) == 152);
static_assert(offsetof(PROC_VIDEO, shader_data_services) == 224);
static_assert(offsetof(PROC_VIDEO, get_image_resource_size) == 240);
static_assert(offsetof(PROC_VIDEO, get_image_resource_data) == 248);
static_assert(offsetof(PROC_VIDEO, set_image_resource_data) == 256);
static_assert(sizeof(PIXEL_HF64) == 8 && offsetof(PIXEL_HF64, a) == 6);
static_assert(offsetof(PROC_VIDEO, font_service) == 264);
static_assert(offsetof(PROC_VIDEO, set_filter_item_data_size) == 272);
static_assert(offsetof(PROC_VIDEO, userdata) == 280);
static_assert(offsetof(PROC_VIDEO, release_image_resource) == 288);
static_assert(offsetof(PROC_VIDEO, exec_effect) == 296);
static_assert(sizeof(PROC_VIDEO) == 304);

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
