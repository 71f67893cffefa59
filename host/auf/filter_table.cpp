#include "host/auf/filter_table.h"

#include <array>
#include <utility>

#include "host/auf/func_proc.h"

namespace varnel::auf {

namespace {

// Texts the host shows, NUL-terminated code page 932, in the order of the
// core's settings.
const char label_y[] = "\x8B\x50\x93\x78";                                          // 輝度
const char label_cb[] = "\x90\x46\x8D\xB7\x28\x90\xC2\x29";                         // 色差(青)
const char label_cr[] = "\x90\x46\x8D\xB7\x28\x90\xD4\x29";                         // 色差(赤)
const char label_ratio[] = "\xE8\x87\x92\x6C";                                      // 閾値
const char label_time_axis[] = "\x8E\x9E\x8A\xD4\x8E\xB2\x82\xF0\x94\xBD\x89\x66";  // 時間軸を反映

// The numeric settings are the tracks, the switch the one check.
const char* const track_names[] = {label_y, label_cb, label_cr, label_ratio};
const char* const check_names[] = {label_time_axis};
static_assert(std::size(track_names) == NUMERIC_SETTING_COUNT);

template <int SETTING_INFO::*FIELD>
constexpr std::array<int, NUMERIC_SETTING_COUNT> track_field() {
    std::array<int, NUMERIC_SETTING_COUNT> values{};
    for (int i = 0; i < NUMERIC_SETTING_COUNT; ++i)
        values[size_t(i)] = SETTING_TABLE[i].*FIELD;
    return values;
}

constexpr auto track_defaults = track_field<&SETTING_INFO::default_value>();
constexpr auto track_minimums = track_field<&SETTING_INFO::minimum>();
constexpr auto track_maximums = track_field<&SETTING_INFO::maximum>();
constexpr int check_defaults[] = {SETTING_TABLE[SETTING_TIME_AXIS].default_value};

// Every field not named here is zero: no other flag, no other callback.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
FILTER_DLL filter_table = {
    .flag = FILTER_FLAG_EX_INFORMATION,
    .name = "Varnel",
    .track_n = int(std::size(track_names)),
    .track_name = track_names,
    .track_default = track_defaults.data(),
    .track_s = track_minimums.data(),
    .track_e = track_maximums.data(),
    .check_n = int(std::size(check_names)),
    .check_name = check_names,
    .check_default = check_defaults,
    .func_proc = func_proc,
    .information = "Varnel version " VARNEL_VERSION,
};
#pragma GCC diagnostic pop

}  // namespace

}  // namespace varnel::auf

varnel::auf::FILTER_DLL* GetFilterTable(void) {
    return &varnel::auf::filter_table;
}
