#include "tests/host/frei0r/host_runs.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

SCRATCH_FOLDER::SCRATCH_FOLDER() {
    static std::atomic<int> made = 0;
    path = fs::temp_directory_path() /
           ("varnel-frei0r-" + std::to_string(getpid()) + "-" + std::to_string(made++));
    fs::create_directories(path);
}

SCRATCH_FOLDER::~SCRATCH_FOLDER() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

void SCRATCH_FOLDER::write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path / name, std::ios::binary) << bytes;
}

std::string SCRATCH_FOLDER::read(const std::string& name) const {
    std::ifstream in(path / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

HOST_RUN run_hosts(const SCRATCH_FOLDER& folder, const std::string& script) {
    folder.write("run.sh", script);
    const std::string at = "'" + folder.path.string() + "'";
    const std::string modules = std::string("'") + VARNEL_FREI0R_FOLDER + "'";
    const std::string command = "cd " + at + " && env HOME=" + at + " FREI0R_PATH=" + modules +
                                " MLT_FREI0R_PLUGIN_PATH=" + modules +
                                " bash -e -o pipefail run.sh </dev/null >output 2>errors";
    const int status = std::system(command.c_str());
    return {WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status),
            folder.read("errors")};
}

std::string failure_of(const HOST_RUN& run) {
    return run.status == 0 ? "" : "status " + std::to_string(run.status) + ": " + run.errors;
}
