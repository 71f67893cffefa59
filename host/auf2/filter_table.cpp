#include "host/auf2/filter_table.h"

#include "host/auf2/func_proc_video.h"

namespace varnel::auf2 {

namespace {

constexpr FILTER_ITEM_TRACK track_item(SETTING_ID id, const char16_t* name) {
    const SETTING_INFO& setting = SETTING_TABLE[id];
    return {u"track",
            name,
            double(setting.default_value),
            double(setting.minimum),
            double(setting.maximum),
            1.0};
}

// The labels are the 32-bit module's, with ASCII parentheses.
FILTER_ITEM_TRACK tracks[NUMERIC_SETTING_COUNT] = {
    track_item(SETTING_LUMA, u"輝度"),
    track_item(SETTING_CB, u"色差(青)"),
    track_item(SETTING_CR, u"色差(赤)"),
    track_item(SETTING_RATIO, u"閾値"),
};

FILTER_ITEM_CHECK time_axis = {u"check", u"時間軸を反映",
                               SETTING_TABLE[SETTING_TIME_AXIS].default_value != 0};

void* items[] = {&tracks[0], &tracks[1], &tracks[2], &tracks[3], &time_axis, nullptr};

// The image size never changes, so the filter may also be a filter object.
FILTER_PLUGIN_TABLE table = {
    .flag = FILTER_FLAG_VIDEO | FILTER_FLAG_FILTER_OBJECT,
    .name = u"Varnel",
    .label = nullptr,
    .information = u"Varnel version " VARNEL_VERSION,
    .items = items,
    .func_proc_video = func_proc_video,
    .func_proc_audio = nullptr,
    .func_create = nullptr,
    .func_destroy = nullptr,
};

}  // namespace

REDUCE_SETTINGS settings_from_items() {
    double numbers[SETTING_COUNT];
    for (int i = 0; i < NUMERIC_SETTING_COUNT; ++i)
        numbers[i] = tracks[i].value;
    numbers[SETTING_TIME_AXIS] = time_axis.value ? 1 : 0;
    return settings_from_numbers(numbers);
}

}  // namespace varnel::auf2

varnel::auf2::FILTER_PLUGIN_TABLE* GetFilterPluginTable(void) {
    return &varnel::auf2::table;
}
