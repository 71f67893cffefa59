// The filter's core, as every front end sees it: for each component of YCbCr
// pixels it merges values held by few pixels into nearby values held by many,
// and it can hold still areas steady from frame to frame.
//
// A front end keeps one REDUCE_CONTEXT per filter instance and hands it each
// frame as a flat array of PIXEL_YC. Either reduce_frame() does the whole
// frame, or the front end runs its steps itself (to count values while it
// converts its own samples, say): reserve_context(), count_values() into
// context_counts(), merge_values(), then apply_remap().
#pragma once

#include <cstddef>
#include <cstdint>

#include "reduce/code_pixels.h"

namespace varnel {

// One pixel: signed 16-bit luminance and colour differences, on the scale of
// the 32-bit host's YC48 pixels (Y 0-4096 from black to white, Cb and Cr
// -2048 to 2048), packed one pixel after another.
struct PIXEL_YC {
    int16_t y;
    int16_t cb;
    int16_t cr;
};
static_assert(sizeof(PIXEL_YC) == 6);

// The settings, used as they come: a front end keeps them to SETTING_TABLE's
// ranges.
struct REDUCE_SETTINGS {
    int threshold_y;
    int threshold_cb;
    int threshold_cr;
    int ratio;  // a percentage of the absorbing run's population
    bool time_axis;
};

// One setting as every front end offers it, each spelling its options its
// own way.
struct SETTING_INFO {
    const char* id;
    const char* meaning;  // one line
    int minimum;
    int maximum;
    int default_value;
};

enum SETTING_ID { SETTING_LUMA, SETTING_CB, SETTING_CR, SETTING_RATIO, SETTING_TIME_AXIS };
constexpr int SETTING_COUNT = SETTING_TIME_AXIS + 1;
constexpr int NUMERIC_SETTING_COUNT = SETTING_TIME_AXIS;  // the numbers first, the switch last

inline constexpr SETTING_INFO SETTING_TABLE[SETTING_COUNT] = {
    {"luma", "luminance distance below which values merge and pixels are held", 0, 255, 50},
    {"cb", "blue-difference distance below which values merge and pixels are held", 0, 255, 80},
    {"cr", "red-difference distance below which values merge and pixels are held", 0, 255, 50},
    {"ratio", "how populous a value may be, in percent of the value it merges into", 0, 100, 30},
    {"time_axis", "hold still areas steady from frame to frame", 0, 1, 1},
};
static_assert(SETTING_TABLE[SETTING_COUNT - 1].id != nullptr, "a setting has no entry");

// The settings a front end starts from.
constexpr REDUCE_SETTINGS DEFAULT_SETTINGS = {
    SETTING_TABLE[SETTING_LUMA].default_value, SETTING_TABLE[SETTING_CB].default_value,
    SETTING_TABLE[SETTING_CR].default_value, SETTING_TABLE[SETTING_RATIO].default_value,
    SETTING_TABLE[SETTING_TIME_AXIS].default_value != 0};

// A host's number for setting `id`, in the setting's own units, as the
// setting: kept to its range, taken to the nearest millionth and then rounded
// half up, so that a decimal half goes up as written (14.5 reached as
// 14.499999999999998, or 0.145 of a range of 100) and the switch is on from
// 0.5; a value that is no number gives the default. Every front end that
// hands over numbers of its own goes through this one rule.
int setting_from_number(SETTING_ID id, double value);

// The settings from a host's numbers, one per setting in the table's order.
REDUCE_SETTINGS settings_from_numbers(const double (&values)[SETTING_COUNT]);

// Values of a component are signed 16-bit; tables indexed by value are
// indexed by the value's 16-bit pattern, uint16_t(value).
constexpr int VALUE_COUNT = 65536;

// How many pixels hold each value of each component.
struct VALUE_COUNTS {
    uint32_t y[VALUE_COUNT];
    uint32_t cb[VALUE_COUNT];
    uint32_t cr[VALUE_COUNT];
};

// For every value of y, cb and cr, the value its pixels take.
struct REMAP_TABLES {
    int16_t y[VALUE_COUNT];
    int16_t cb[VALUE_COUNT];
    int16_t cr[VALUE_COUNT];
};

inline PIXEL_YC remap_pixel(const REMAP_TABLES& remap, PIXEL_YC p) {
    return {remap.y[uint16_t(p.y)], remap.cb[uint16_t(p.cb)], remap.cr[uint16_t(p.cr)]};
}

struct CHANNEL_COUNTS {
    int values_before;  // distinct values counted
    int values_after;   // distinct values left after merging
};

// What a frame's pass saw, gathered at no extra cost.
struct REDUCE_STATS {
    CHANNEL_COUNTS y, cb, cr;
    int64_t pixels_held;  // pixels that repeated the previous frame's output
};

// Every allocation of a context goes through its allocator, so that a test
// can make one fail and see that nothing was touched.
struct REDUCE_ALLOCATOR {
    void* (*allocate)(size_t bytes);  // null when the memory cannot be had
    void (*release)(void* block);     // accepts null
};

constexpr int32_t NO_FRAME = -2;

// The output of one processed frame: a flat copy of the image area in buffer
// order, with no width or height of its own, as values or, for a code frame
// (reduce/code_frames.h), as code values.
struct FRAME_HISTORY {
    int32_t frame;         // NO_FRAME while the slot holds none
    PIXEL_YC* pixels;      // room for the history's capacity
    uint8_t* taking_part;  // room for the capacity once a frame with a mask came
    bool masked;           // the stored frame had a mask, kept in taking_part
    CODE_PIXELS codes;     // room for the code capacity once a code frame came
    bool coded;            // the stored frame is in codes
};

// The time axis's two slots. The room grows to the largest image area seen,
// new room zero-filled, and never shrinks, so a slot behaves as one of
// unbounded size that started out all zero.
struct TIME_AXIS_HISTORY {
    FRAME_HISTORY history_a;
    FRAME_HISTORY history_b;
    size_t capacity;       // pixels of room in each slot
    size_t mask_capacity;  // taking_part bytes of room in each slot
    size_t code_capacity;  // coded pixels of room in each slot
};

struct REDUCE_TABLES;  // the fixed tables, private to the core
struct CODE_TABLES;    // the tables of code frames, private to the core

// One filter instance's state. Its fields are the core's; a front end only
// makes, passes and releases it. Calls on one context must not overlap.
struct REDUCE_CONTEXT {
    REDUCE_ALLOCATOR allocator;
    REDUCE_TABLES* tables;  // made by the first call, kept until released
    TIME_AXIS_HISTORY history;
    CODE_TABLES* code_tables;  // made by the first code frame, kept until released
};

// A context that has allocated nothing yet; the first call grows it, and once
// it has grown to a frame's size a call allocates nothing.
REDUCE_CONTEXT make_reduce_context(const REDUCE_ALLOCATOR* allocator = nullptr);

// Releases everything the context holds; it is then as made.
void release_reduce_context(REDUCE_CONTEXT* context);

// Filters the n pixels in place, and with settings.time_axis holds them
// against the output stored for frame - 1 and stores them as `frame`.
// `taking_part`, when not null, has n bytes: a pixel whose byte is 0 is not
// counted, not changed and never held, and is stored as it is. `stats` may be
// null. Returns false, with the pixels untouched, when the memory cannot be
// had; n <= 0 is nothing to do.
bool reduce_frame(REDUCE_CONTEXT* context, PIXEL_YC* pixels, const uint8_t* taking_part, int32_t n,
                  const REDUCE_SETTINGS& settings, int32_t frame, REDUCE_STATS* stats);

// The steps of reduce_frame(), for a front end that runs them itself.
//
// Makes room for frames of n pixels: the fixed tables, and with `time_axis`
// the history (with room for masks when `masked`). False when the memory
// cannot be had; the history is then as it was, unless growing it failed and
// even fresh empty slots could not be had.
bool reserve_context(REDUCE_CONTEXT* context, int32_t n, bool time_axis, bool masked);

// The context's value counts and remapping tables, once reserved.
VALUE_COUNTS* context_counts(REDUCE_CONTEXT* context);
const REMAP_TABLES* context_remap(const REDUCE_CONTEXT* context);

// Counts the values of the pixels taking part (all when `taking_part` is
// null) into `counts`, which it zeroes first.
void count_values(const PIXEL_YC* pixels, const uint8_t* taking_part, int32_t n,
                  VALUE_COUNTS* counts);

// From the context's value counts to its remapping tables.
void merge_values(REDUCE_CONTEXT* context, const REDUCE_SETTINGS& settings, REDUCE_STATS* stats);

// Remaps the pixels taking part through the context's tables and, with
// settings.time_axis, holds and stores them as reduce_frame() does. The
// context must have been reserved for n pixels. Returns how many were held.
int64_t apply_remap(REDUCE_CONTEXT* context, PIXEL_YC* pixels, const uint8_t* taking_part,
                    int32_t n, const REDUCE_SETTINGS& settings, int32_t frame);

// A context that is released when it goes out of scope, for C++ callers.
class REDUCE_CONTEXT_OWNER {
  public:
    explicit REDUCE_CONTEXT_OWNER(const REDUCE_ALLOCATOR* allocator = nullptr)
        : context_(make_reduce_context(allocator)) {}
    ~REDUCE_CONTEXT_OWNER() { release_reduce_context(&context_); }
    REDUCE_CONTEXT_OWNER(const REDUCE_CONTEXT_OWNER&) = delete;
    REDUCE_CONTEXT_OWNER& operator=(const REDUCE_CONTEXT_OWNER&) = delete;
    REDUCE_CONTEXT* get() { return &context_; }

  private:
    REDUCE_CONTEXT context_;
};

}  // namespace varnel
