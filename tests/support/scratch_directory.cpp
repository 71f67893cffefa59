/*
 * Gives each test its own directory under the system's temporary one, and turns wait statuses into
 * shell-style exit codes.
 */
#include "tests/support/scratch_directory.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

SCRATCH_DIRECTORY::SCRATCH_DIRECTORY() {
    // The counter separates directories within one process, and the process id separates processes
    // running at once.
    static std::atomic<int> made = 0;
    path = fs::temp_directory_path() /
           ("varnel-test-" + std::to_string(getpid()) + "-" + std::to_string(made++));
    fs::create_directories(path);
}

SCRATCH_DIRECTORY::~SCRATCH_DIRECTORY() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

fs::path SCRATCH_DIRECTORY::write(const std::string& name, const std::string& bytes) const {
    const fs::path file = path / name;
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the path is returned.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

int exit_status(int wait_status) {
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return WEXITSTATUS(wait_status);
}

int run_shell(const std::string& command) {
    return exit_status(std::system(command.c_str()));
}
