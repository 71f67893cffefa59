// A host's numbers as settings: one rule for every front end, kept to the
// ranges, to the nearest millionth and then half up.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "reduce/reduce.h"

namespace {

using varnel::SETTING_CB;
using varnel::SETTING_LUMA;
using varnel::SETTING_RATIO;
using varnel::SETTING_TIME_AXIS;

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
constexpr double INFINITE = std::numeric_limits<double>::infinity();

TEST(SettingFromNumber, RoundsDecimalHalvesUpAndKeepsToTheRange) {
    const struct {
        varnel::SETTING_ID id;  // luma 0-255 (default 50), ratio 0-100 (30), switch 0-1 (1)
        double value;
        int expected;
    } cases[] = {
        {SETTING_LUMA, 50, 50},
        {SETTING_LUMA, 12.5, 13},
        {SETTING_LUMA, 0.49999999999999994, 1},  // a half less one ulp is a half
        {SETTING_LUMA, 14.499999999999998, 15},  // 0.145 of a range of 100, as a double
        {SETTING_RATIO, 0.145 * 100, 15},
        {SETTING_RATIO, 0.144999 * 100, 14},
        {SETTING_LUMA, 12.4999994, 12},  // nearer a millionth below the half
        {SETTING_LUMA, 254.5, 255},
        {SETTING_LUMA, 255.49, 255},
        {SETTING_LUMA, 256, 255},
        {SETTING_LUMA, 1e300, 255},
        {SETTING_LUMA, INFINITE, 255},
        {SETTING_LUMA, -0.4, 0},
        {SETTING_LUMA, -3, 0},
        {SETTING_LUMA, -INFINITE, 0},
        {SETTING_LUMA, NOT_A_NUMBER, 50},
        {SETTING_CB, NOT_A_NUMBER, 80},
        {SETTING_RATIO, 99.5, 100},
        {SETTING_RATIO, 100.5, 100},
        {SETTING_RATIO, NOT_A_NUMBER, 30},
        {SETTING_TIME_AXIS, 0.5, 1},
        {SETTING_TIME_AXIS, 0.499999, 0},
        {SETTING_TIME_AXIS, 0, 0},
        {SETTING_TIME_AXIS, 7, 1},
        {SETTING_TIME_AXIS, NOT_A_NUMBER, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(varnel::setting_from_number(c.id, c.value), c.expected)
            << varnel::SETTING_TABLE[c.id].id << " at " << c.value;
    }
}

TEST(SettingFromNumber, EachNumberGoesToItsOwnSetting) {
    const double numbers[varnel::SETTING_COUNT] = {1.5, 300, NOT_A_NUMBER, 7.25, 0};
    const varnel::REDUCE_SETTINGS s = varnel::settings_from_numbers(numbers);
    EXPECT_EQ(s.threshold_y, 2);
    EXPECT_EQ(s.threshold_cb, 255);
    EXPECT_EQ(s.threshold_cr, varnel::SETTING_TABLE[varnel::SETTING_CR].default_value);
    EXPECT_EQ(s.ratio, 7);
    EXPECT_FALSE(s.time_axis);
}

}  // namespace
