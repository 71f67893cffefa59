#include "host/frei0r/parameters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

using varnel::NUMERIC_SETTING_COUNT;
using varnel::SETTING_COUNT;
using varnel::SETTING_INFO;
using varnel::SETTING_TABLE;

namespace {

double span(const SETTING_INFO& setting) {
    return setting.maximum - setting.minimum;
}

double default_value(int index) {
    const SETTING_INFO& setting = SETTING_TABLE[index];
    return (setting.default_value - setting.minimum) / span(setting);
}

// Rounded half up as the value is written: the product is first taken to a
// millionth, so that a decimal half such as 0.145 (14.5, but held as
// 14.4999...) goes up.
int setting_value(int index, double value) {
    const SETTING_INFO& setting = SETTING_TABLE[index];
    if (index >= NUMERIC_SETTING_COUNT) return value >= 0.5 ? 1 : 0;
    const double scaled = std::round(value * span(setting) * 1e6) / 1e6;
    return setting.minimum + int(std::lround(scaled));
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

double accepted_value(int index, double value) {
    return std::isnan(value) ? default_value(index) : std::clamp(value, 0.0, 1.0);
}

varnel::REDUCE_SETTINGS settings_from_parameters(const PARAMETER_VALUES& p) {
    using namespace varnel;
    return {setting_value(SETTING_LUMA, p.value[SETTING_LUMA]),
            setting_value(SETTING_CB, p.value[SETTING_CB]),
            setting_value(SETTING_CR, p.value[SETTING_CR]),
            setting_value(SETTING_RATIO, p.value[SETTING_RATIO]),
            setting_value(SETTING_TIME_AXIS, p.value[SETTING_TIME_AXIS]) != 0};
}

const char* parameter_explanation(int index) {
    return explanations[size_t(index)].c_str();
}
