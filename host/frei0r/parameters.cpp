/*
 * Maps between the core's settings, each in its own units, and frei0r's doubles from 0 to 1.
 * Values are cleaned by accepted_value when set, kept as fractions, and scaled back by
 * settings_from_parameters when a frame needs them. The texts shown to users are built from the
 * same setting table, so they follow its ranges.
 */
#include "host/frei0r/parameters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace varnel::frei0r {

namespace {

double span(const SETTING_INFO& setting) {
    return setting.maximum - setting.minimum;
}

// The inverse of the scaling in settings_from_parameters: in a range of 0 to 255, a default of 50
// becomes 50 / 255, about 0.196.
double default_value(int index) {
    const SETTING_INFO& setting = SETTING_TABLE[index];
    return (setting.default_value - setting.minimum) / span(setting);
}

// What the setting is called in a sentence.
std::string noun(int index) {
    // The result must begin with "the ", which outside_range_note cuts off to form a plural.
    return index < SETTING_RATIO ? "the threshold" : "the " + std::string(SETTING_TABLE[index].id);
}

// A value as a user typed it, or to three figures, enough to give the
// setting back.
std::string number(double value, const char* format = "%g") {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string explanation(int index) {
    const SETTING_INFO& setting = SETTING_TABLE[index];
    if (index >= NUMERIC_SETTING_COUNT) return std::string(setting.meaning) + ": on from 0.5";
    return std::string(setting.meaning) + "; 0 to 1 stand for " + std::to_string(setting.minimum) +
           " to " + std::to_string(setting.maximum);
}

// Made once when the module is loaded and never changed, so that any thread
// may read them.
const std::array<std::string, SETTING_COUNT> explanations = [] {
    std::array<std::string, SETTING_COUNT> texts;
    for (int i = 0; i < SETTING_COUNT; ++i)
        texts[size_t(i)] = explanation(i);
    return texts;
}();

}  // namespace

PARAMETER_VALUES default_parameters() {
    PARAMETER_VALUES parameters;
    for (int i = 0; i < SETTING_COUNT; ++i)
        parameters.value[i] = default_value(i);
    return parameters;
}

// NaN is tested first because clamp would let it through: its comparisons with both bounds are
// false.
double accepted_value(int index, double value) {
    return std::isnan(value) ? default_value(index) : std::clamp(value, 0.0, 1.0);
}

REDUCE_SETTINGS settings_from_parameters(const PARAMETER_VALUES& p) {
    double numbers[SETTING_COUNT];
    for (int i = 0; i < SETTING_COUNT; ++i)
        numbers[i] = SETTING_TABLE[i].minimum + p.value[i] * span(SETTING_TABLE[i]);
    return settings_from_numbers(numbers);
}

std::string outside_range_note(int index, double value) {
    if (std::isnan(value) || (value >= 0 && value <= 1)) return "";
    const SETTING_INFO& setting = SETTING_TABLE[index];
    const std::string note =
        "varnel: " + std::string(setting.id) + " " + number(value) + " is outside 0-1; ";
    if (index >= NUMERIC_SETTING_COUNT) return note + "on is 1, off is 0";
    // The value would fit the setting's own units, so the note gives its fraction: with a range of
    // 0 to 255, 50 is answered with 0.196, and 0.196 * 255 = 49.98 rounds back to 50. A value such
    // as 300 fits neither scale and gets the range instead.
    if (value >= setting.minimum && value <= setting.maximum) {
        return note + noun(index) + " " + number(value) + " is " +
               number((value - setting.minimum) / span(setting), "%.3g");
    }
    return note + "0 to 1 stand for " + noun(index).substr(4) + "s " +
           std::to_string(setting.minimum) + " to " + std::to_string(setting.maximum);
}

const char* parameter_explanation(int index) {
    return explanations[size_t(index)].c_str();
}

}  // namespace varnel::frei0r
