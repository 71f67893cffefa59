/*
 * Describes the filter to its host: the texts it shows, the ranges and defaults of four tracks and
 * one check, and func_proc as the function to call. GetFilterTable hands out the address of the
 * one static table, which itself points into the arrays here.
 */
#include "host/filter_table.h"

#include "reduce/func_proc.h"

namespace {

// Texts the host shows, NUL-terminated code page 932.
const char label_y[] = "\x8B\x50\x93\x78";                                          // 輝度
const char label_cb[] = "\x90\x46\x8D\xB7\x28\x90\xC2\x29";                         // 色差(青)
const char label_cr[] = "\x90\x46\x8D\xB7\x28\x90\xD4\x29";                         // 色差(赤)
const char label_ratio[] = "\xE8\x87\x92\x6C";                                      // 閾値
const char label_time_axis[] = "\x8E\x9E\x8A\xD4\x8E\xB2\x82\xF0\x94\xBD\x89\x66";  // 時間軸を反映

// The four track arrays run in parallel: index 3 pairs label_ratio with default 30 in the range 0
// to 100. A new track needs an entry in each, and track_n raised.
const char* const track_names[] = {label_y, label_cb, label_cr, label_ratio};
const int track_defaults[] = {50, 80, 50, 30};
const int track_minimums[] = {0, 0, 0, 0};
const int track_maximums[] = {255, 255, 255, 100};

const char* const check_names[] = {label_time_axis};
const int check_defaults[] = {1};

// Every field not named here is zero: no other flag, no other callback.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
FILTER_DLL filter_table = {
    .flag = FILTER_FLAG_EX_INFORMATION,
    .name = "Varnel",
    .track_n = 4,
    .track_name = track_names,
    .track_default = track_defaults,
    .track_s = track_minimums,
    .track_e = track_maximums,
    .check_n = 1,
    .check_name = check_names,
    .check_default = check_defaults,
    .func_proc = func_proc,
    .information = "Varnel version 0.05",
};
#pragma GCC diagnostic pop

}  // namespace

FILTER_DLL* GetFilterTable(void) {
    return &filter_table;
}
