// The filter's core, as every front end sees it: for each component of YCbCr
// pixels it merges values held by few pixels into nearby values held by many,
// and it can hold still areas steady from frame to frame.
//
// A front end keeps one REDUCE_CONTEXT per filter instance, which it only
// makes, passes and releases, and hands it each frame as a flat array of
// PIXEL_YC through reduce_frame(). A front end that counts the values itself
// while it converts its own samples takes the steps of reduce/counting.h
// instead; one whose 8-bit frames stay in their own code values, those of
// reduce/code_frames.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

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

// The settings, used as they come: the core takes any values, not only
// SETTING_TABLE's ranges. A threshold is a distance like any other (0 or
// less merges and holds nothing), and a ratio above 100, or below 0, lets
// more populous neighbours pass; a ratio of 0 lets none.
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

struct CHANNEL_COUNTS {
    int values_before;  // distinct values counted
    int values_after;   // distinct values left after merging
};

// What a frame's pass saw, gathered at no extra cost.
struct REDUCE_STATS {
    CHANNEL_COUNTS y, cb, cr;
    int64_t pixels_held;  // pixels that repeated the previous frame's output
    // The time axis was asked for but its history could not be had: the
    // frame was filtered without the hold, and is not stored for the next.
    // The core writes no message: a front end says so, once.
    bool time_axis_lost;
};

// Every allocation of a context goes through its allocator, so that a front
// end can count what its contexts hold and a test can make one fail and see
// that nothing was touched. Every call gets `user`.
struct REDUCE_ALLOCATOR {
    void* (*allocate)(void* user, size_t bytes);  // null when the memory cannot be had
    void (*release)(void* user, void* block);     // accepts null
    void* user;
    // A block that reads as zeros, from an allocator that has them for less
    // than writing them, as fresh pages are; null: the core fills its blocks.
    void* (*allocate_zeroed)(void* user, size_t bytes) = nullptr;
};

// The C heap, which a context made without an allocator uses. On Linux a
// block of HUGE_BLOCK_BYTES or more starts on a huge page, is rounded up to
// whole ones and is asked of the kernel on transparent huge pages, so that
// first touching it costs a fault a huge page rather than one every 4 KiB;
// smaller blocks, and every block elsewhere, are malloc's as they come. Its
// zeroed blocks are calloc's, which fresh pages give for nothing.
constexpr size_t HUGE_PAGE_BYTES = size_t(2) << 20;
constexpr size_t HUGE_BLOCK_BYTES = HUGE_PAGE_BYTES;
void* heap_allocate(void* user, size_t bytes);
void* heap_allocate_zeroed(void* user, size_t bytes);
void heap_release(void* user, void* block);
constexpr REDUCE_ALLOCATOR HEAP_ALLOCATOR = {heap_allocate, heap_release, nullptr,
                                             heap_allocate_zeroed};

// A front end's own buffer from the same heap, so that its frames' pages
// come as the context's do, released with it.
struct HEAP_BLOCK_RELEASE {
    void operator()(void* block) const { heap_release(nullptr, block); }
};
template <typename T>
using HEAP_ARRAY = std::unique_ptr<T[], HEAP_BLOCK_RELEASE>;

// Room for n elements, as they come; null when it cannot be had.
template <typename T>
HEAP_ARRAY<T> heap_array(size_t n) {
    static_assert(std::is_trivially_default_constructible_v<T>);
    if (n > SIZE_MAX / sizeof(T)) return nullptr;
    return HEAP_ARRAY<T>(static_cast<T*>(heap_allocate(nullptr, n * sizeof(T))));
}

// A block through `allocator`, and back.
inline void* allocate_block(const REDUCE_ALLOCATOR& allocator, size_t bytes) {
    return allocator.allocate(allocator.user, bytes);
}
inline void release_block(const REDUCE_ALLOCATOR& allocator, void* block) {
    allocator.release(allocator.user, block);
}

// How a front end lends the core its threads: run_job() does a job, calling
// piece(work, i) once for every i from 0 to pieces - 1, in any order and on
// any of its threads, and returns when all have returned. A frame's passes
// that work pixel by pixel are split into bands, each a piece; the pieces of
// one job never number more than MAX_BANDS, so that an executor can keep a
// flag per piece in fixed room. Without an executor the context runs on the
// caller's thread.
struct REDUCE_EXECUTOR {
    void (*run_job)(void* user, int pieces, void (*piece)(void* work, int index), void* work);
    void* user;
};

constexpr int MAX_BANDS = 64;

struct REDUCE_STATE;   // the history and the context's own tables
struct REDUCE_TABLES;  // the tables of one frame's pass, about 1.9 MiB

// What a context holds. It is the core's alone: a front end cannot reach it,
// and reduce/context.h, the core's own, does.
struct REDUCE_CONTEXT_FIELDS {
    REDUCE_ALLOCATOR allocator;
    REDUCE_STATE* state;         // null until the first reserve, and again once released
    REDUCE_TABLES* lent_tables;  // null: the state's own, had by the first reserve
    REDUCE_EXECUTOR executor;    // run_job null: the caller's thread alone
    int bands;                   // 0: as many as the frame's size calls for
};

// One filter instance, which a front end only makes, passes and releases: the
// allocator it was made with, the core's state, had by the first call that
// reserves room, the tables its calls use when they are lent, and the threads
// and bands its frames are split over. Calls on one context must not overlap.
class REDUCE_CONTEXT {
    REDUCE_CONTEXT_FIELDS fields_;
    friend REDUCE_CONTEXT_FIELDS& context_fields(REDUCE_CONTEXT* context);
    friend const REDUCE_CONTEXT_FIELDS& context_fields(const REDUCE_CONTEXT* context);
};

// A context that has allocated nothing yet (on the heap when `allocator` is
// null); the first call grows it, and once it has grown to a frame's size a
// call allocates nothing.
REDUCE_CONTEXT make_reduce_context(const REDUCE_ALLOCATOR* allocator = nullptr);

// Releases everything the context holds; it is then as made.
void release_reduce_context(REDUCE_CONTEXT* context);

// Nothing in a frame's tables outlasts the call, so contexts whose calls
// never overlap may share one set: a front end with many instances then
// keeps a set per call in progress rather than one per instance, and each
// instance holds only its history. The scratch that bands on several threads
// need goes with the tables too, had through `allocator` by the reserve that
// first needs it. make_reduce_tables() is null when the memory cannot be had.
REDUCE_TABLES* make_reduce_tables(const REDUCE_ALLOCATOR& allocator);
void release_reduce_tables(const REDUCE_ALLOCATOR& allocator, REDUCE_TABLES* tables);

// The context's calls use `tables` from now on (null: tables of its own, had
// by its next reserve); the caller keeps them alive and lends them to one
// call at a time. A context that had tables of its own before keeps them
// until it is released.
void lend_reduce_tables(REDUCE_CONTEXT* context, REDUCE_TABLES* tables);

// The context's frames are split over `executor`'s threads from its next
// call on, into bands of pixels whose number follows from the frame's size
// alone, never from the threads, so that the output is the same bytes
// whatever runs them; without an executor a frame is one band.
void set_reduce_executor(REDUCE_CONTEXT* context, REDUCE_EXECUTOR executor);

// Filters the n pixels in place, and with settings.time_axis holds them
// against the output stored for frame - 1 and stores them as `frame`.
// `taking_part`, when not null, has n bytes: a pixel whose byte is 0 is not
// counted, not changed and never held, and is stored as it is. `stats` may be
// null. When the time axis's history cannot be had, the frame is filtered
// without it (stats->time_axis_lost), better than not at all. Returns false,
// with the pixels untouched, only when the tables of the pass cannot be had;
// n <= 0 is nothing to do.
bool reduce_frame(REDUCE_CONTEXT* context, PIXEL_YC* pixels, const uint8_t* taking_part, int32_t n,
                  const REDUCE_SETTINGS& settings, int32_t frame, REDUCE_STATS* stats);

// Makes room for frames of n pixels: the tables of a frame's pass, and with
// `time_axis` the history (with room for masks when `masked`), so that their
// calls allocate nothing. reduce_frame() makes its room itself; a front end
// reserves first to know before a frame that its memory is there. False when
// the memory cannot be had; the history is then as it was, unless growing it
// failed and even fresh empty slots could not be had.
bool reserve_context(REDUCE_CONTEXT* context, int32_t n, bool time_axis, bool masked);

// What the context holds once made and reserved as above for frames of n
// pixels (and no code frames), counted as its allocator is asked for it: its
// tables, with the scratch its executor and bands call for, only when it is
// lent none. A front end keeping its contexts to a budget can tell what a
// reserve would take before it asks.
size_t reserved_context_bytes(const REDUCE_CONTEXT* context, int32_t n, bool time_axis,
                              bool masked);

// lend_reduce_tables() for one scope, for C++ callers: afterwards the context
// is lent none.
class REDUCE_TABLES_LOAN {
  public:
    REDUCE_TABLES_LOAN(REDUCE_CONTEXT* context, REDUCE_TABLES* tables) : context_(context) {
        lend_reduce_tables(context, tables);
    }
    ~REDUCE_TABLES_LOAN() { lend_reduce_tables(context_, nullptr); }
    REDUCE_TABLES_LOAN(const REDUCE_TABLES_LOAN&) = delete;
    REDUCE_TABLES_LOAN& operator=(const REDUCE_TABLES_LOAN&) = delete;

  private:
    REDUCE_CONTEXT* context_;
};

// A context that is released when it goes out of scope, for C++ callers.
class REDUCE_CONTEXT_OWNER {
  public:
    explicit REDUCE_CONTEXT_OWNER(const REDUCE_ALLOCATOR* allocator = nullptr)
        : context_(make_reduce_context(allocator)) {}
    ~REDUCE_CONTEXT_OWNER() { release_reduce_context(&context_); }
    REDUCE_CONTEXT_OWNER(const REDUCE_CONTEXT_OWNER&) = delete;
    REDUCE_CONTEXT_OWNER& operator=(const REDUCE_CONTEXT_OWNER&) = delete;
    REDUCE_CONTEXT* get() { return &context_; }
    const REDUCE_CONTEXT* get() const { return &context_; }

  private:
    REDUCE_CONTEXT context_;
};

}  // namespace varnel
