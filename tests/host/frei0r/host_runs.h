// Runs the real hosts over files in a scratch folder, pointed at the build's
// module alone.
#pragma once

#include <string>

#include "tests/support/scratch_directory.h"

// How a script ended: its exit status (128 + n when killed by signal n) and
// what it wrote to standard error.
struct HOST_RUN {
    int status;
    std::string errors;
};

// Runs `script` with bash (-e, pipefail) in the folder, with FREI0R_PATH and
// MLT_FREI0R_PLUGIN_PATH at the build's module folder and the time probe's.
// The folder is the hosts' HOME too, and holds GStreamer's registry, so that
// they find no plug-ins of the user's.
HOST_RUN run_hosts(const SCRATCH_DIRECTORY& folder, const std::string& script);

// Empty for a run that succeeded, else its status and errors.
std::string failure_of(const HOST_RUN& run);
