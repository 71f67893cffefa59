// The plug-in as a host queries it, and its parameters as a host sets them,
// through the entry points.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "host/frei0r/instance.h"

extern "C" {
#include <frei0r.h>
}

namespace {

using namespace varnel;
using namespace varnel::frei0r;

// A name left unset in the zeroed struct would stay null, which EXPECT_STREQ reports as a mismatch
// instead of reading through it.
TEST(PluginInfo, NamesTheFilterItsModelAndTheProjectVersion) {
    f0r_plugin_info_t info{};
    f0r_get_plugin_info(&info);
    EXPECT_STREQ(info.name, "varnel");
    EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
    EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
    EXPECT_EQ(info.frei0r_version, 1);
    // The project's versions are "MAJOR.MINOR" with two digits of minor.
    const std::string minor = std::to_string(info.minor_version);
    // The struct carries the version as integers, so a leading zero of the minor part is lost and
    // is put back here: 1 and 7 give "1.07", 1 and 12 give "1.12".
    EXPECT_EQ(std::to_string(info.major_version) + "." + (minor.size() < 2 ? "0" : "") + minor,
              VARNEL_VERSION);
    EXPECT_EQ(info.num_params, 5);
    // Has to stop the test on null, since the next lines build a std::string from the pointer.
    ASSERT_NE(info.explanation, nullptr);
    EXPECT_GT(std::string(info.explanation).size(), 20u);
    EXPECT_EQ(std::string(info.explanation).find('\n'), std::string::npos);
}

// A row's position in the table is the parameter's index, the same numbering the tests below use
// to get and set values.
TEST(PluginInfo, ParametersComeInTheCoresOrderWithTheirScale) {
    const struct {
        const char* name;
        int type;
        const char* scale;
    } expected[] = {{"luma", F0R_PARAM_DOUBLE, "0 to 255"},
                    {"cb", F0R_PARAM_DOUBLE, "0 to 255"},
                    {"cr", F0R_PARAM_DOUBLE, "0 to 255"},
                    {"ratio", F0R_PARAM_DOUBLE, "0 to 100"},
                    {"time_axis", F0R_PARAM_BOOL, "0.5"}};
    for (int i = 0; i < 5; ++i) {
        f0r_param_info_t info{};
        f0r_get_param_info(&info, i);
        ASSERT_NE(info.name, nullptr) << i;
        EXPECT_STREQ(info.name, expected[i].name);
        EXPECT_EQ(info.type, expected[i].type) << expected[i].name;
        // Only the scale is searched for, so the wording around it may change without breaking the
        // test.
        EXPECT_NE(std::string(info.explanation).find(expected[i].scale), std::string::npos)
            << info.explanation;
    }
    // Indices beyond the parameters are left alone.
    for (int index : {-1, 5}) {
        // The marks stand for what a caller already had in its struct; 99 is no frei0r parameter
        // type, so any write to the field would show.
        f0r_param_info_t info{"untouched", 99, nullptr};
        f0r_get_param_info(&info, index);
        EXPECT_STREQ(info.name, "untouched");
        EXPECT_EQ(info.type, 99);
    }
}

double get(f0r_instance_t instance, int index) {
    // Kept values lie in 0 to 1, so a result of -7 means that the call wrote nothing; the test of
    // indices beyond the parameters relies on this.
    double value = -7;
    f0r_get_param_value(instance, &value, index);
    return value;
}

// The parameter goes in by address, here that of the by-value argument, which lives only until
// this function returns.
void set(f0r_instance_t instance, int index, double value) {
    f0r_set_param_value(instance, &value, index);
}

TEST(Parameters, ANewInstanceHasTheDefaults) {
    f0r_instance_t instance = f0r_construct(16, 9);
    ASSERT_NE(instance, nullptr);
    // Parameters are fractions of the setting's own scale: thresholds of 255, the ratio of 100,
    // and 1.0 for a switch that is on.
    EXPECT_DOUBLE_EQ(get(instance, 0), 50 / 255.0);
    EXPECT_DOUBLE_EQ(get(instance, 1), 80 / 255.0);
    EXPECT_DOUBLE_EQ(get(instance, 2), 50 / 255.0);
    EXPECT_DOUBLE_EQ(get(instance, 3), 0.30);
    EXPECT_DOUBLE_EQ(get(instance, 4), 1.0);
    // The fractions must also convert back to exactly the core's integers: 80 / 255.0 has to come
    // out as 80, not 79.
    const REDUCE_SETTINGS s =
        settings_from_parameters(static_cast<FREI0R_INSTANCE*>(instance)->parameters);
    EXPECT_EQ(s.threshold_y, DEFAULT_SETTINGS.threshold_y);
    EXPECT_EQ(s.threshold_cb, DEFAULT_SETTINGS.threshold_cb);
    EXPECT_EQ(s.threshold_cr, DEFAULT_SETTINGS.threshold_cr);
    EXPECT_EQ(s.ratio, DEFAULT_SETTINGS.ratio);
    EXPECT_EQ(s.time_axis, DEFAULT_SETTINGS.time_axis);
    f0r_destruct(instance);
}

// What each parameter keeps of a value and the setting that follows.
struct VALUE_CASE {
    int index;
    double value;
    // What f0r_get_param_value() gives back; it differs from the value set only where that was
    // clamped or was not a number.
    double kept;
    // In the core's units, with 0 or 1 for the time axis.
    int setting;
};

constexpr double INF = std::numeric_limits<double>::infinity();
const double NO_NUMBER = std::nan("");

// The kept value is not snapped to its setting: 49.5 / 255 reads back as it was set although the
// threshold becomes 50, and a time axis of 0.49 stays 0.49 while it counts as off.
const VALUE_CASE VALUE_CASES[] = {
    {0, 0.2, 0.2, 51},
    {0, 0.0, 0.0, 0},
    {0, 1.0, 1.0, 255},
    {1, 49.5 / 255, 49.5 / 255, 50},  // half up
    {2, 50.49 / 255, 50.49 / 255, 50},
    {3, 0.125, 0.125, 13},  // half up, 12.5
    {3, 0.145, 0.145, 15},  // 14.5 as written, though the double holds 14.4999...
    {3, 0.575, 0.575, 58},
    {3, 0.144999, 0.144999, 14},
    {3, 0.5, 0.5, 50},
    {0, -0.5, 0.0, 0},  // clamped
    {1, 1.5, 1.0, 255},
    {3, INF, 1.0, 100},
    {3, -INF, 0.0, 0},
    {0, NO_NUMBER, 50 / 255.0, 50},  // the default
    {1, NO_NUMBER, 80 / 255.0, 80},
    {3, NO_NUMBER, 0.30, 30},
    {4, 0.0, 0.0, 0},
    {4, 0.49, 0.49, 0},
    {4, 0.5, 0.5, 1},
    {4, 2.0, 1.0, 1},
    {4, NO_NUMBER, 1.0, 1},
};

// The array must follow the parameters' order, as the index picks straight from it with no range
// check; it has to be 0 to 4.
int setting_of(const REDUCE_SETTINGS& s, int index) {
    const int values[] = {s.threshold_y, s.threshold_cb, s.threshold_cr, s.ratio,
                          s.time_axis ? 1 : 0};
    return values[index];
}

TEST(Parameters, KeepsTheValueInRangeAndRoundsItsSettingHalfUp) {
    for (const VALUE_CASE& c : VALUE_CASES) {
        SCOPED_TRACE("parameter " + std::to_string(c.index) + " set to " + std::to_string(c.value));
        // A new instance for each case, so that NaN meets the defaults and not what an earlier
        // case left behind.
        f0r_instance_t instance = f0r_construct(16, 9);
        ASSERT_NE(instance, nullptr);
        // A copy, not a reference, so it still holds the defaults after the set below.
        const PARAMETER_VALUES before = static_cast<FREI0R_INSTANCE*>(instance)->parameters;
        set(instance, c.index, c.value);
        EXPECT_DOUBLE_EQ(get(instance, c.index), c.kept);
        const REDUCE_SETTINGS s =
            settings_from_parameters(static_cast<FREI0R_INSTANCE*>(instance)->parameters);
        EXPECT_EQ(setting_of(s, c.index), c.setting);
        for (int other = 0; other < 5; ++other) {
            if (other == c.index) continue;
            // Compared exactly, without the tolerance used above, because setting one parameter
            // must not touch the others at all.
            EXPECT_EQ(get(instance, other), before.value[other]) << "parameter " << other;
        }
        f0r_destruct(instance);
    }
}

// The note depends on where the value falls on the setting's own scale. 50 fits 0 to 255, so its
// fraction is named, 50 / 255 = 0.196; 300, -0.5 and infinity fit no threshold, so the range is
// explained instead. The ratio's scale ends at 100, which is why 150 gets the range too. Both ends
// of 0 to 1 are inside, and NaN gets no note.
TEST(Parameters, AValueOutsideTheRangeNamesTheValueMeant) {
    const struct {
        int index;
        double value;
        const char* note;
    } cases[] = {
        {0, 50, "varnel: luma 50 is outside 0-1; the threshold 50 is 0.196"},
        {1, 80, "varnel: cb 80 is outside 0-1; the threshold 80 is 0.314"},
        {3, 30, "varnel: ratio 30 is outside 0-1; the ratio 30 is 0.3"},
        {2, 300, "varnel: cr 300 is outside 0-1; 0 to 1 stand for thresholds 0 to 255"},
        {3, 150, "varnel: ratio 150 is outside 0-1; 0 to 1 stand for ratios 0 to 100"},
        {0, -0.5, "varnel: luma -0.5 is outside 0-1; 0 to 1 stand for thresholds 0 to 255"},
        {0, INF, "varnel: luma inf is outside 0-1; 0 to 1 stand for thresholds 0 to 255"},
        {4, 2, "varnel: time_axis 2 is outside 0-1; on is 1, off is 0"},
        {0, 1, ""},
        {0, 0, ""},
        {3, 0.3, ""},
        {4, 1, ""},
        {0, NO_NUMBER, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outside_range_note(c.index, c.value), c.note)
            << "parameter " << c.index << " set to " << c.value;
    }
}

// MLT sets every parameter on every frame: each is told once per instance.
TEST(Parameters, EachParameterOutsideTheRangeIsToldOncePerInstance) {
    // The second round shows that what has been told is remembered by the instance: a record
    // shared by the process would leave its output empty.
    for (int instances = 0; instances < 2; ++instances) {
        f0r_instance_t instance = f0r_construct(16, 9);
        ASSERT_NE(instance, nullptr);
        testing::internal::CaptureStderr();
        // Two of the three values are out of range, so without the memory three frames would print
        // six lines; cb at 0.5 must print none.
        for (int frame = 0; frame < 3; ++frame) {
            set(instance, 0, 50);
            set(instance, 1, 0.5);
            set(instance, 3, 30);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "varnel: luma 50 is outside 0-1; the threshold 50 is 0.196\n"
                  "varnel: ratio 30 is outside 0-1; the ratio 30 is 0.3\n");
        EXPECT_EQ(get(instance, 0), 1.0);  // clamped, as frei0r has no error path
        f0r_destruct(instance);
    }
}

TEST(Parameters, IndicesBeyondTheParametersAreIgnored) {
    f0r_instance_t instance = f0r_construct(16, 9);
    ASSERT_NE(instance, nullptr);
    const PARAMETER_VALUES before = static_cast<FREI0R_INSTANCE*>(instance)->parameters;
    // The nearest index on either side of 0 to 4, and one far beyond.
    for (int index : {-1, 5, 1000}) {
        set(instance, index, 0.9);
        EXPECT_EQ(get(instance, index), -7);  // nothing written
    }
    // An ignored index must not have landed in a neighbouring parameter either.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(get(instance, i), before.value[i]);
    f0r_destruct(instance);
}

}  // namespace
