// Runs the built varnel the way a shell user would, in a scratch directory
// of its own.
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/scratch_directory.h"

struct VARNEL_SESSION {
    int status;          // the exit status; 128 + n when killed by signal n
    std::string output;  // standard output
    std::string errors;  // standard error
};

// 8-bit samples as the bytes of a stream.
std::string samples(std::initializer_list<int> codes);

// varnel `arguments` (words for the shell), with `input` on standard input;
// `prefix` goes before the command (settings of the shell, such as ulimit).
VARNEL_SESSION run_varnel(const SCRATCH_DIRECTORY& scratch, const std::string& arguments,
                          const std::string& input, const std::string& prefix = "");

// The path of the varnel under test, quoted for the shell.
std::string varnel_command();

// Starts `exec varnel ARGUMENTS` (words for the shell, redirections allowed)
// in the scratch directory as a child of the test, with every signal at its
// default, so that the test can signal it; `prefix` goes before, as for
// run_varnel().
pid_t start_varnel(const SCRATCH_DIRECTORY& scratch, const std::string& arguments,
                   const std::string& prefix = "");

// Waits for a child to end: the number of the signal it died of, or 0 when it
// exited instead (whatever its status: 130 is not SIGINT).
int signal_it_died_of(pid_t child);

// A shell prefix that keeps a command within `megabytes` of memory: all of its
// address space in the plain build; each allocation in the sanitizer build,
// which reserves terabytes of address space and cannot run under ulimit -v.
std::string memory_limit(int megabytes);

// A shell prefix that keeps the sanitizer build from marking the memory of
// each block it frees, which touches an eighth of the block's size in its
// shadow: a test of the memory varnel touches then sees varnel's alone.
std::string without_heap_marks();

// Standard error without the sanitizer's warnings about the allocations it
// refused under memory_limit().
std::string without_allocation_warnings(const std::string& errors);

// Where the header and each whole frame of a stream end, in bytes from its
// start: the lengths a stream may be cut to and stay valid.
std::vector<size_t> whole_frame_ends(const std::string& stream, size_t frame_bytes);
