// The core's settings as frei0r parameters, in the order of its table: every
// value a double in [0, 1], the numbers spanning their ranges, the switch on
// from 0.5 up.
#pragma once

#include <string>

#include "reduce/reduce.h"

namespace varnel::frei0r {

// One instance's parameters, as they were set.
struct PARAMETER_VALUES {
    double value[SETTING_COUNT];
};

// The parameters of a new instance: the plug-in's own defaults.
PARAMETER_VALUES default_parameters();

// The value kept for `value` given to parameter `index`: clamped to [0, 1],
// and the default when it is not a number.
double accepted_value(int index, double value);

// The settings the parameters stand for, each number in its setting's units
// rounded as every front end rounds.
REDUCE_SETTINGS settings_from_parameters(const PARAMETER_VALUES& parameters);

// frei0r has no error path: a value outside 0-1, most likely a setting typed
// in the other hosts' units ("50" for a threshold of 50), is clamped and told
// in one line naming the value meant. Empty for a value in range or no
// number.
std::string outside_range_note(int index, double value);

// The parameter's one-line explanation, which says what 0 and 1 stand for.
const char* parameter_explanation(int index);

}  // namespace varnel::frei0r
