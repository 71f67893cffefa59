// The five settings as the host writes them into the items: sliders are
// doubles, rounded as every front end rounds (its table of cases is the
// core's), and a value that is not a number counts as the default.
#include <gtest/gtest.h>

#include <limits>

#include "host/auf2/filter_table.h"

namespace {

using namespace varnel::auf2;

using varnel::SETTING_TABLE;

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// The items through which the host hands over the values, in the table's
// order: four sliders, then the check box.
class ItemValues : public testing::Test {
  protected:
    void SetUp() override {
        void** items = GetFilterPluginTable()->items;
        for (int i = 0; i < 4; ++i)
            tracks[i] = static_cast<FILTER_ITEM_TRACK*>(items[i]);
        check = static_cast<FILTER_ITEM_CHECK*>(items[4]);
    }
    // The defaults again, for whatever test runs next in this process.
    void TearDown() override {
        for (int i = 0; i < 4; ++i)
            tracks[i]->value = SETTING_TABLE[i].default_value;
        check->value = 1;
    }
    FILTER_ITEM_TRACK* tracks[4];
    FILTER_ITEM_CHECK* check;
};

TEST_F(ItemValues, StartAsTheDefaults) {
    const varnel::REDUCE_SETTINGS s = settings_from_items();
    const varnel::REDUCE_SETTINGS d = varnel::DEFAULT_SETTINGS;
    EXPECT_EQ(s.threshold_y, d.threshold_y);
    EXPECT_EQ(s.threshold_cb, d.threshold_cb);
    EXPECT_EQ(s.threshold_cr, d.threshold_cr);
    EXPECT_EQ(s.ratio, d.ratio);
    EXPECT_EQ(s.time_axis, d.time_axis);
}

TEST_F(ItemValues, EachSliderGoesToItsOwnSetting) {
    tracks[0]->value = 1.5;
    tracks[1]->value = 300;
    tracks[2]->value = NOT_A_NUMBER;
    tracks[3]->value = 14.499999999999998;  // a decimal half, as a double
    check->value = 0;
    varnel::REDUCE_SETTINGS s = settings_from_items();
    EXPECT_EQ(s.threshold_y, 2);
    EXPECT_EQ(s.threshold_cb, 255);
    EXPECT_EQ(s.threshold_cr, SETTING_TABLE[varnel::SETTING_CR].default_value);
    EXPECT_EQ(s.ratio, 15);
    EXPECT_FALSE(s.time_axis);

    // Any byte but 0 is on.
    for (const uint8_t on : {1, 2, 255}) {
        check->value = on;
        s = settings_from_items();
        EXPECT_TRUE(s.time_axis) << "check byte " << int(on);
    }
}

}  // namespace
