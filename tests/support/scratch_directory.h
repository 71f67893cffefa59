// A directory of a test's own for the files it runs programs over, and the
// shell that runs them.
#pragma once

#include <filesystem>
#include <string>

// A directory for one test's files, removed with everything in it.
struct SCRATCH_DIRECTORY {
    std::filesystem::path path;
    SCRATCH_DIRECTORY();
    ~SCRATCH_DIRECTORY();
    // Writes the file `name` in the directory, and returns its path.
    std::filesystem::path write(const std::string& name, const std::string& bytes) const;
};

// What a file holds; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// A child's exit status from the status waitpid() or system() gives: 128 + n
// when it was killed by signal n.
int exit_status(int wait_status);

// Runs `sh -c`, returning its exit status.
int run_shell(const std::string& command);
