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

// Runs `script` with bash (-e, pipefail) in the folder, with FREI0R_PATH and
// MLT_FREI0R_PLUGIN_PATH at the build's module folder. Empty when it
// succeeded, else its exit status and what it wrote to standard error.
std::string run_hosts(const SCRATCH_FOLDER& folder, const std::string& script);
