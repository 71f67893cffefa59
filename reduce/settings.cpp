/*
 * Turns settings given as doubles into integers, each clamped to its range in the settings table.
 */
#include <algorithm>
#include <cmath>

#include "reduce/reduce.h"

namespace varnel {

int setting_from_number(SETTING_ID id, double value) {
    const SETTING_INFO& setting = SETTING_TABLE[id];
    // NaN would pass through the clamp, and llround has no defined result for it.
    if (std::isnan(value)) return setting.default_value;
    const double above_minimum =
        std::clamp(value, double(setting.minimum), double(setting.maximum)) - setting.minimum;
    // Rounding to millionths first makes a hair under a half round up: with minimum 0, 2.4999999
    // becomes 2500000, then 3.
    const int64_t millionths = std::llround(above_minimum * 1e6);
    return setting.minimum + int((millionths + 500000) / 1000000);
}

REDUCE_SETTINGS settings_from_numbers(const double (&values)[SETTING_COUNT]) {
    return {setting_from_number(SETTING_LUMA, values[SETTING_LUMA]),
            setting_from_number(SETTING_CB, values[SETTING_CB]),
            setting_from_number(SETTING_CR, values[SETTING_CR]),
            setting_from_number(SETTING_RATIO, values[SETTING_RATIO]),
            setting_from_number(SETTING_TIME_AXIS, values[SETTING_TIME_AXIS]) != 0};
}

}  // namespace varnel
