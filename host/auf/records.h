// The host's filter plug-in records, declared from its published layout.
//
// The module is loaded by a 32-bit host, so on a 32-bit build (int and
// pointers of 4 bytes) every offset below must be exactly the host's. Fields
// the filter never touches are kept as untyped pointers or reserved arrays of
// the right size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reduce/reduce.h"

namespace varnel::auf {

using BOOL = int;

// One pixel of the host's YC48 image: signed 16-bit luminance and colour
// differences, packed one pixel after another. The core's pixel is laid out
// the same way, so the host's image area is handed to it as it is.
using PIXEL_YC = varnel::PIXEL_YC;
static_assert(offsetof(PIXEL_YC, y) == 0 && offsetof(PIXEL_YC, cb) == 2);
static_assert(offsetof(PIXEL_YC, cr) == 4 && sizeof(PIXEL_YC) == 6);

// What the host hands to each processing call.
struct FILTER_PROC_INFO {
    int flag;
    PIXEL_YC* ycp_edit;  // the image area, max_w * max_h pixels, row after row
    PIXEL_YC* ycp_temp;
    int w;  // the current picture; the filter works on the whole image area
    int h;
    int max_w;
    int max_h;
    int frame;  // not the edit's current frame: get_frame() tells that
    int frame_n;
    int org_w;
    int org_h;
    int16_t* audiop;
    int audio_n;
    int audio_ch;
    void* pixelp;
    void* editp;  // the edit handle, passed on to get_frame() unchanged
    int yc_size;
    int line_size;
    int reserve[8];
};

// A function the host runs on each of its threads: thread_id from 0 to
// thread_num - 1, and the two parameters as given to exec_multi_thread_func.
using MULTI_THREAD_FUNC = void (*)(int thread_id, int thread_num, void* param1, void* param2);

// The host's service table, of which the filter uses entries 6 and 51; the
// others are kept as untyped pointers, and those after 51 are not declared,
// since the filter only ever holds a pointer to the table.
struct EXFUNC {
    void* services_before_get_frame[6];
    int (*get_frame)(void* editp);  // the edit's current frame number
    void* services_before_threads[44];
    // Runs `func` on as many threads as the user set in the host's system
    // settings and returns when all have returned; FALSE when it could not.
    // Inside `func` neither Win32 nor any of the host's services may be called.
    BOOL (*exec_multi_thread_func)(MULTI_THREAD_FUNC func, void* param1, void* param2);
};

struct FILTER;
using FILTER_PROC = BOOL (*)(FILTER* fp, FILTER_PROC_INFO* fpip);

// The host's live record of a filter; the registration table that the module
// hands over (FILTER_DLL) has the same layout.
struct FILTER {
    int flag;
    int x;  // settings window size; 0 lets the host choose
    int y;
    const char* name;
    int track_n;
    const char* const* track_name;
    const int* track_default;
    const int* track_s;  // track minimums
    const int* track_e;  // track maximums
    int check_n;
    const char* const* check_name;
    const int* check_default;
    FILTER_PROC func_proc;
    void* func_init;
    void* func_exit;
    void* func_update;
    void* func_WndProc;
    int* track;  // current track values
    int* check;  // current check values, non-zero meaning on
    void* ex_data_ptr;
    int ex_data_size;
    const char* information;
    void* func_save_start;
    void* func_save_end;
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

// Shows the information text in the host's list of filters.
constexpr int FILTER_FLAG_EX_INFORMATION = 0x00040000;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(int) == 4);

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
static_assert(sizeof(FILTER) == 140);
#endif

}  // namespace varnel::auf
