// Runs the real hosts over files in a scratch folder, pointed at the build's
// module alone.
#pragma once

#include <filesystem>
#include <string>

// A folder for one test's files, removed with everything in it; the hosts'
// HOME too, so that they find no plug-ins of the user's.
struct SCRATCH_FOLDER {
    std::filesystem::path path;
    SCRATCH_FOLDER();
    ~SCRATCH_FOLDER();
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
};

// How a script ended: its exit status (128 + n when killed by signal n) and
// what it wrote to standard error.
struct HOST_RUN {
    int status;
    std::string errors;
};

// Runs `script` with bash (-e, pipefail) in the folder, with FREI0R_PATH and
// MLT_FREI0R_PLUGIN_PATH at the build's module folder.
HOST_RUN run_hosts(const SCRATCH_FOLDER& folder, const std::string& script);

// Empty for a run that succeeded, else its status and errors.
std::string failure_of(const HOST_RUN& run);
