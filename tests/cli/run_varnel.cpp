/*
 * Builds shell commands around the varnel binary and collects what they leave behind. One path
 * runs a command to its end, with the standard streams kept as files in the scratch directory; the
 * other forks a child that the test can signal and later wait for. The remaining helpers make
 * prefixes for those commands, or prepare and take apart the bytes and text that go through them.
 */
#include "tests/cli/run_varnel.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <sstream>

namespace fs = std::filesystem;

std::string varnel_command() {
    return std::string("'") + VARNEL_BINARY + "'";
}

VARNEL_SESSION run_varnel(const SCRATCH_DIRECTORY& scratch, const std::string& arguments,
                          const std::string& input, const std::string& prefix) {
    // The shell changes directory before it opens these files, so the scratch path must be
    // absolute.
    const fs::path in = scratch.write("stdin", input);
    const fs::path out = scratch.path / "stdout";
    const fs::path err = scratch.path / "stderr";
    // The arguments' own redirections come last, and win.
    const int status =
        run_shell("cd '" + scratch.path.string() + "' && " + prefix + varnel_command() + " <'" +
                  in.string() + "' >'" + out.string() + "' 2>'" + err.string() + "' " + arguments);
    return {status, read_file(out), read_file(err)};
}

std::string samples(std::initializer_list<int> codes) {
    std::string bytes;
    for (int code : codes)
        bytes += char(code);
    return bytes;
}

pid_t start_varnel(const SCRATCH_DIRECTORY& scratch, const std::string& arguments,
                   const std::string& prefix) {
    // With exec, varnel takes over the shell's process, so the pid returned is the one to signal.
    const std::string command = prefix + "exec " + varnel_command() + " " + arguments;
    const pid_t child = fork();
    if (child != 0) return child;
    // Blocked and ignored signals are inherited across exec, so both are reset here.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE})
        std::signal(signal, SIG_DFL);
    if (chdir(scratch.path.c_str()) == 0)
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    // _exit skips the exit handlers and stdio buffers copied from the test process.
    _exit(127);
}

int signal_it_died_of(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return 0;
    }
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

std::string memory_limit(int megabytes) {
#if VARNEL_SANITIZED
    return "ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=" +
           std::to_string(megabytes) + " ";
#else
    // ulimit -v counts in KiB, and as a command of its own it needs the semicolon; the variable
    // above belongs to the command that follows.
    return "ulimit -v " + std::to_string(megabytes * 1024) + "; ";
#endif
}

std::string without_heap_marks() {
#if VARNEL_SANITIZED
    // Options already set are kept, joined by a colon only if there are some.
    return "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}poison_heap=0\"; ";
#else
    return "";
#endif
}

std::string without_allocation_warnings(const std::string& errors) {
    std::istringstream lines(errors);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.find("WARNING: AddressSanitizer failed to allocate") == std::string::npos)
            kept += line + "\n";
    return kept;
}

std::vector<size_t> whole_frame_ends(const std::string& stream, size_t frame_bytes) {
    const size_t header_end = stream.find('\n');
    if (header_end == std::string::npos) return {};
    std::vector<size_t> ends = {header_end + 1};
    // Each search starts at a frame's end, so a newline byte among the samples is not taken for a
    // line's end. With a 10-byte header, "FRAME\n" and 12-byte frames, a stream of 40 bytes gives
    // 10 and 28; the next end, 46, lies past it.
    for (;;) {
        const size_t line_end = stream.find('\n', ends.back());
        if (line_end == std::string::npos || line_end + 1 + frame_bytes > stream.size()) break;
        ends.push_back(line_end + 1 + frame_bytes);
    }
    return ends;
}
