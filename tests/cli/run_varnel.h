// Runs the built varnel the way a shell user would, in a scratch directory
// of its own.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

struct VARNEL_RUN {
    int status;          // the exit status; 128 + n when killed by signal n
    std::string output;  // standard output
    std::string errors;  // standard error
};

// A directory for one test's files, removed with everything in it.
struct SCRATCH_DIRECTORY {
    std::filesystem::path path;
    SCRATCH_DIRECTORY();
    ~SCRATCH_DIRECTORY();
    std::filesystem::path write(const std::string& name, const std::string& bytes) const;
};

std::string read_file(const std::filesystem::path& path);

// 8-bit samples as the bytes of a stream.
std::string samples(std::initializer_list<int> codes);

// Runs `sh -c`, returning its exit status.
int run_shell(const std::string& command);

// varnel `arguments` (words for the shell), with `input` on standard input.
VARNEL_RUN run_varnel(const SCRATCH_DIRECTORY& scratch, const std::string& arguments,
                      const std::string& input);

// The path of the varnel under test, quoted for the shell.
std::string varnel_command();
