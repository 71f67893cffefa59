/*
 * Holds the one registration table and its items as mutable module-wide objects, which the host
 * writes through pointers and settings_from_items() reads back. The host's version and its request
 * for the table may come in either order: whichever comes second settles the flags, under the
 * host's lock. Whether user data is on is decided only once, when the table first goes out.
 */
#include "host/auf2/filter_table.h"

#include "host/auf2/host_versions.h"
#include "host/auf2/module.h"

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

// The flags stay those every host knows until the host's version is known.
FILTER_PLUGIN_TABLE table = {
    .flag = FILTER_FLAG_VIDEO,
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

// For version 2010200 with user data this gives 1 | 8 | 16 = 25; for version 0, not yet told, 1
// alone.
int32_t table_flags(uint32_t version, bool user_data) {
    int32_t flags = FILTER_FLAG_VIDEO;
    if (version >= HOST_BETA24A) flags |= FILTER_FLAG_FILTER_OBJECT;
    if (user_data) flags |= FILTER_FLAG_USER_DATA;
    return flags;
}

bool initialize_host(HOST_STATE* host, FILTER_PLUGIN_TABLE* table, uint32_t version) {
    std::lock_guard<std::mutex> guard(host->lock);
    host->features.version = version;
    // User data stays as it was when the table went out: turning it on now would set its flag
    // while func_create and func_destroy are still null.
    if (host->table_handed_out) table->flag = table_flags(version, host->features.user_data);
    return version >= HOST_V2_00;
}

FILTER_PLUGIN_TABLE* hand_out_table(HOST_STATE* host, FILTER_PLUGIN_TABLE* table,
                                    const INSTANCE_CALLS& instance_calls) {
    std::lock_guard<std::mutex> guard(host->lock);
    if (host->table_handed_out) return table;
    HOST_FEATURES& features = host->features;
    features.user_data = features.version >= HOST_V2_1_2;
    table->flag = table_flags(features.version, features.user_data);
    if (features.user_data) {
        table->func_create = instance_calls.func_create;
        table->func_destroy = instance_calls.func_destroy;
    }
    host->table_handed_out = true;
    return table;
}

HOST_FEATURES host_features(HOST_STATE* host) {
    std::lock_guard<std::mutex> guard(host->lock);
    return host->features;
}

FILTER_PLUGIN_TABLE* module_table() {
    return &table;
}

REDUCE_SETTINGS settings_from_items() {
    double numbers[SETTING_COUNT];
    // Slider i is stored as setting i, so tracks must keep the order of the SETTING_ID values; one
    // out of place would feed its number to another setting.
    for (int i = 0; i < NUMERIC_SETTING_COUNT; ++i)
        numbers[i] = tracks[i].value;
    numbers[SETTING_TIME_AXIS] = time_axis.value ? 1 : 0;
    return settings_from_numbers(numbers);
}

}  // namespace varnel::auf2
