// What a test's own code writes to standard error, and what a file another
// process wrote holds.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// Everything in `file`, from its start.
std::string contents_of(FILE* file);

// What `run` writes to standard error, which is then as it was.
std::string standard_error_of(const std::function<void()>& run);
