#include "tests/cli/run_varnel.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

SCRATCH_DIRECTORY::SCRATCH_DIRECTORY() {
    static std::atomic<int> made = 0;
    path = fs::temp_directory_path() /
           ("varnel-test-" + std::to_string(getpid()) + "-" + std::to_string(made++));
    fs::create_directories(path);
}

SCRATCH_DIRECTORY::~SCRATCH_DIRECTORY() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

fs::path SCRATCH_DIRECTORY::write(const std::string& name, const std::string& bytes) const {
    const fs::path file = path / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

int run_shell(const std::string& command) {
    const int status = std::system(command.c_str());
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

std::string varnel_command() {
    return std::string("'") + VARNEL_BINARY + "'";
}

VARNEL_RUN run_varnel(const SCRATCH_DIRECTORY& scratch, const std::string& arguments,
                      const std::string& input) {
    const fs::path in = scratch.write("stdin", input);
    const fs::path out = scratch.path / "stdout";
    const fs::path err = scratch.path / "stderr";
    const int status =
        run_shell("cd '" + scratch.path.string() + "' && " + varnel_command() + " " + arguments +
                  " <'" + in.string() + "' >'" + out.string() + "' 2>'" + err.string() + "'");
    return {status, read_file(out), read_file(err)};
}

std::string samples(std::initializer_list<int> codes) {
    std::string bytes;
    for (int code : codes)
        bytes += char(code);
    return bytes;
}
