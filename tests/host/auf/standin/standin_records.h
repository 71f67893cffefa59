// The host's records as the stand-in host knows them, declared on its own
// from the host's published layout (not taken from the module's headers, so
// that a wrong declaration on either side shows up as a difference).
#pragma once

#include <cstddef>
#include <cstdint>

namespace standin {

using BOOL = int;

// Three signed 16-bit values with no padding between them, 6 bytes in all and in the order the
// sequence file stores a pixel. A frame is an array of these, so another size would shift each
// pixel after the first.
struct PIXEL_YC {
    int16_t y;
    int16_t cb;
    int16_t cr;
};

// Handed to func_proc with each call, beside the FILTER. In the 32-bit layout each member takes 4
// bytes, so its offset is 4 times its position: frame has seven members before it and lies at 28.
// Adding, dropping or reordering one moves those behind it.
struct FILTER_PROC_INFO {
    int flag;
    PIXEL_YC* ycp_edit;
    PIXEL_YC* ycp_temp;
    int w;
    int h;
    // The sequence file carries max_w * max_h pixels for a call, not w * h.
    int max_w;
    int max_h;
    // Apart from what get_frame answers: the sequence file gives each its own value, so a replay
    // can make the two disagree.
    int frame;
    int frame_n;
    int org_w;
    int org_h;
    int16_t* audiop;
    int audio_n;
    int audio_ch;
    void* pixelp;
    void* editp;
    int yc_size;
    int line_size;
    int reserve[8];
};

// A service the filter has no business calling; the stand-in fills every
// such slot with one that records the call.
using SERVICE = int (*)(void);
using GET_FRAME = int (*)(void* editp);
using MULTI_THREAD_FUNC = void (*)(int thread_id, int thread_num, void* param1, void* param2);
using EXEC_MULTI_THREAD_FUNC = BOOL (*)(MULTI_THREAD_FUNC func, void* param1, void* param2);

// Entries 0 to 5, which puts get_frame at entry 6, byte 6 * 4 = 24 with 4-byte pointers.
constexpr int SERVICES_BEFORE_GET_FRAME = 6;
// Entries 7 to 50. With the 6 slots in front and get_frame itself that makes 6 + 1 + 44 = 51, the
// entry of exec_multi_thread_func, at byte 204 with 4-byte pointers.
constexpr int SERVICES_BEFORE_THREADS = 44;
// The host's table is longer than the part the filter uses; the stand-in
// gives it generous room, all of it leading to recorded calls.
constexpr int SERVICES_AFTER_THREADS = 12;

// The position of an entry is all that identifies it, so a wrong count in front of a typed entry
// would have the filter call a different slot.
struct EXFUNC {
    SERVICE before_get_frame[SERVICES_BEFORE_GET_FRAME];
    GET_FRAME get_frame;  // entry 6
    SERVICE before_threads[SERVICES_BEFORE_THREADS];
    EXEC_MULTI_THREAD_FUNC exec_multi_thread_func;  // entry 51
    SERVICE after_threads[SERVICES_AFTER_THREADS];
};

// Declared ahead because FILTER_PROC takes a FILTER and FILTER in turn holds a FILTER_PROC.
struct FILTER;
using FILTER_PROC = BOOL (*)(FILTER* fp, FILTER_PROC_INFO* fpip);

// Plain ints and pointers only, so with 4-byte pointers it is 35 words, 140 bytes. Where pointers
// are 8 bytes the offsets differ, and the asserts on them are compiled out.
struct FILTER {
    int flag;
    int x;
    int y;
    const char* name;
    int track_n;
    const char* const* track_name;
    const int* track_default;
    const int* track_s;
    const int* track_e;
    int check_n;
    const char* const* check_name;
    const int* check_default;
    // The one callback given a signature here; the others are void* and would need a cast before a
    // call.
    FILTER_PROC func_proc;
    void* func_init;
    void* func_exit;
    void* func_update;
    void* func_WndProc;
    // Writable, unlike track_default, so that the values can change from call to call; the
    // sequence file brings track_n of them with each.
    int* track;
    int* check;
    void* ex_data_ptr;
    int ex_data_size;
    const char* information;
    void* func_save_start;
    void* func_save_end;
    // Held by pointer, so the length of EXFUNC has no effect on the layout of this record.
    EXFUNC* exfunc;
    void* hwnd;
    void* dll_hinst;
    void* ex_data_def;
    void* func_is_saveframe;
    void* func_project_load;
    void* func_project_save;
    void* func_modify_title;
    const char* dll_path;
    int reserve[2];
};
using FILTER_DLL = FILTER;

using GET_FILTER_TABLE = FILTER_DLL* (*)(void);

#if UINTPTR_MAX == 0xFFFFFFFFu
// The offsets below count on 4 bytes for both int and pointer.
static_assert(sizeof(int) == 4 && sizeof(void*) == 4);
static_assert(offsetof(PIXEL_YC, y) == 0 && offsetof(PIXEL_YC, cb) == 2);
static_assert(offsetof(PIXEL_YC, cr) == 4 && sizeof(PIXEL_YC) == 6);

// Each member is checked by itself, since the size alone would miss an exchange: with w and h
// swapped the record would still be 104 bytes.
static_assert(offsetof(FILTER_PROC_INFO, flag) == 0);
static_assert(offsetof(FILTER_PROC_INFO, ycp_edit) == 4);
static_assert(offsetof(FILTER_PROC_INFO, ycp_temp) == 8);
static_assert(offsetof(FILTER_PROC_INFO, w) == 12);
static_assert(offsetof(FILTER_PROC_INFO, h) == 16);
static_assert(offsetof(FILTER_PROC_INFO, max_w) == 20);
static_assert(offsetof(FILTER_PROC_INFO, max_h) == 24);
static_assert(offsetof(FILTER_PROC_INFO, frame) == 28);
static_assert(offsetof(FILTER_PROC_INFO, frame_n) == 32);
static_assert(offsetof(FILTER_PROC_INFO, org_w) == 36);
static_assert(offsetof(FILTER_PROC_INFO, org_h) == 40);
static_assert(offsetof(FILTER_PROC_INFO, audiop) == 44);
static_assert(offsetof(FILTER_PROC_INFO, audio_n) == 48);
static_assert(offsetof(FILTER_PROC_INFO, audio_ch) == 52);
static_assert(offsetof(FILTER_PROC_INFO, pixelp) == 56);
static_assert(offsetof(FILTER_PROC_INFO, editp) == 60);
static_assert(offsetof(FILTER_PROC_INFO, yc_size) == 64);
static_assert(offsetof(FILTER_PROC_INFO, line_size) == 68);
static_assert(offsetof(FILTER_PROC_INFO, reserve) == 72);
// reserve starts at 72 and its 8 ints take 32 more.
static_assert(sizeof(FILTER_PROC_INFO) == 104);

static_assert(offsetof(EXFUNC, get_frame) == 24);
static_assert(offsetof(EXFUNC, exec_multi_thread_func) == 204);

static_assert(offsetof(FILTER, flag) == 0);
static_assert(offsetof(FILTER, x) == 4);
static_assert(offsetof(FILTER, y) == 8);
static_assert(offsetof(FILTER, name) == 12);
static_assert(offsetof(FILTER, track_n) == 16);
static_assert(offsetof(FILTER, track_name) == 20);
static_assert(offsetof(FILTER, track_default) == 24);
static_assert(offsetof(FILTER, track_s) == 28);
static_assert(offsetof(FILTER, track_e) == 32);
static_assert(offsetof(FILTER, check_n) == 36);
static_assert(offsetof(FILTER, check_name) == 40);
static_assert(offsetof(FILTER, check_default) == 44);
static_assert(offsetof(FILTER, func_proc) == 48);
static_assert(offsetof(FILTER, func_init) == 52);
static_assert(offsetof(FILTER, func_exit) == 56);
static_assert(offsetof(FILTER, func_update) == 60);
static_assert(offsetof(FILTER, func_WndProc) == 64);
static_assert(offsetof(FILTER, track) == 68);
static_assert(offsetof(FILTER, check) == 72);
static_assert(offsetof(FILTER, ex_data_ptr) == 76);
static_assert(offsetof(FILTER, ex_data_size) == 80);
static_assert(offsetof(FILTER, information) == 84);
static_assert(offsetof(FILTER, func_save_start) == 88);
static_assert(offsetof(FILTER, func_save_end) == 92);
static_assert(offsetof(FILTER, exfunc) == 96);
static_assert(offsetof(FILTER, hwnd) == 100);
static_assert(offsetof(FILTER, dll_hinst) == 104);
static_assert(offsetof(FILTER, ex_data_def) == 108);
static_assert(offsetof(FILTER, func_is_saveframe) == 112);
static_assert(offsetof(FILTER, func_project_load) == 116);
static_assert(offsetof(FILTER, func_project_save) == 120);
static_assert(offsetof(FILTER, func_modify_title) == 124);
static_assert(offsetof(FILTER, dll_path) == 128);
static_assert(offsetof(FILTER, reserve) == 132);
// 132 bytes up to reserve, then its two ints.
static_assert(sizeof(FILTER) == 140);
#endif

}  // namespace standin
