// varnel: the filter over a YUV4MPEG2 stream, from a file or a pipe.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <string_view>

#include "cli/input/y4m.h"
#include "cli/options.h"
#include "cli/output/destinations.h"
#include "cli/output/output_file.h"
#include "cli/session/filter_stream.h"
#include "cli/signals/stop_signals.h"
#include "cli/watch/preview.h"
#include "cli/watch/watch.h"

namespace varnel::cli {

namespace {

constexpr int EXIT_USAGE = 2;

// Bytes a terminal would not show as they are, escaped: "\r", "\x00".
std::string printable(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == '\r') {
            shown += "\\r";
        } else if (byte == '\n') {
            shown += "\\n";
        } else if (byte == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

// Reports a failure in one line, unless a signal asked varnel to stop: then
// the signal is why, and varnel dies of it.
int fail(const std::string& message, int status = EXIT_FAILURE) {
    if (const int signal = stop_signal()) die_of_signal(signal);
    std::fprintf(stderr, "varnel: %s\n", printable(message).c_str());
    return status;
}

// The help and the version; a failed write of them is an error too.
int write_to_standard_output(const std::string& text) {
    OUTPUT_FILE out = output_on(STDOUT_FILENO, "standard output");
    if (const int error = write_output(&out, text.data(), text.size()))
        return fail(output_error(out, error));
    return EXIT_SUCCESS;
}

// A closed standard descriptor would be handed to the next file opened, and
// what is meant for it would land in that file. Each closed one gets
// /dev/null the other way round, so that using it fails instead.
bool keep_standard_descriptors_open() {
    const int against_use[] = {O_WRONLY, O_RDONLY, O_RDONLY};
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        if (open("/dev/null", against_use[fd]) != fd) return false;
    }
    return true;
}

// A pipe as wide as the system lets a process ask for (1 MiB by default)
// rather than 64 KiB passes a frame with a few wake-ups of varnel and of the
// program at the other end, not one for every 64 KiB. Not a pipe, or
// refused: it stays as it is.
void widen_if_pipe(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
    std::ifstream limit("/proc/sys/fs/pipe-max-size");
    int bytes = 0;
    if (limit >> bytes) fcntl(fd, F_SETPIPE_SZ, bytes);
}

// After a session cut short, the output keeps its whole frames; a file varnel
// made that got none is removed.
void settle_output(const SESSION_RESULT& result, OUTPUT_FILE* out) {
    if (result.end == SESSION_END::FINISHED) return;
    if (result.frames == 0) remove_output(out);
    if (!cut_back_output(*out))
        std::fprintf(stderr, "varnel: cannot cut %s back to its last whole frame: %s\n",
                     printable(out->name).c_str(), std::strerror(errno));
}

int finish_session(const SESSION_RESULT& result, OUTPUT_FILE* out, WATCH_STATE* watch) {
    settle_output(result, out);
    const int close_error = close_output(out);
    std::string watch_error;
    // An error is told in its one line; a stop asked for by a signal is none.
    const bool ends_in_error = result.end == SESSION_END::FAILED && stop_signal() == 0;
    const bool watched = finish_watching(watch, result.frames, ends_in_error, &watch_error);
    if (const int signal = stop_signal()) die_of_signal(signal);
    if (result.end == SESSION_END::OUTPUT_CLOSED) return EXIT_FAILURE;  // the reader went away
    if (result.end == SESSION_END::FAILED) return fail(result.error);
    if (close_error) return fail(output_error(*out, close_error));
    if (!watched) return fail(watch_error);
    return EXIT_SUCCESS;
}

// Gives the output up before anything is written to it.
int refuse_output(OUTPUT_FILE* out, const std::string& message) {
    settle_output({SESSION_END::FAILED, 0, ""}, out);
    close_output(out);
    return fail(message);
}

// The output is opened, and checked, before anything is read: a file that
// holds data is refused unless --force asks to replace it. It is emptied only
// once the first frame is filtered (filter_stream()), so that a session that
// cannot start, or is stopped before, leaves it as it was.
int run_session(const CLI_OPTIONS& options) {
    FILE* in = std::strcmp(options.input, "-") == 0 ? stdin : std::fopen(options.input, "rb");
    if (!in)
        return fail(std::string("cannot open '") + options.input + "': " + std::strerror(errno));
    OUTPUT_FILE out;
    std::string error;
    if (!open_output(options.output, &out, &error)) return fail(error);
    const char* preview_path = options.preview_frame >= 0 ? options.preview_path.c_str() : nullptr;
    const SESSION_FILES files = session_files(in, out);
    if (!check_destinations(out, files, preview_path, &error) ||
        !check_replacing(out, files, options.output, options.force, &error))
        return refuse_output(&out, error);
    if (preview_path && !check_preview_path(preview_path, &error))
        return refuse_output(&out, error);
    // Looked at again when the picture is written, which may be long after.
    const WHOLE_FILE_PLACE preview_place = whole_file_place(options.preview_path, files);
    widen_if_pipe(fileno(in));
    widen_if_pipe(out.fd);
    Y4M_STREAM stream;
    if (!read_y4m_header(in, &stream, &error)) return refuse_output(&out, error);
    if (!check_preview_frame(options.preview_frame, in, stream, &error))
        return refuse_output(&out, error);
    STREAM_FILTER filter;
    if (!prepare_stream_filter(stream, options.threads, options.settings.time_axis,
                               memory_to_be_had(), &filter, &error))
        return refuse_output(&out, error);

    WATCH_STATE watch =
        start_watching({options.quiet, options.stats, options.stats_summary_only,
                        options.settings.time_axis, options.preview_frame, preview_place},
                       in, stream);
    const FRAME_HOOK watcher = frame_watcher(&watch);
    // A signal's request to stop is seen once each frame is written.
    const FRAME_HOOK hook = [&watcher](const FRAME_DONE& done, std::string* hook_error) {
        return watcher(done, hook_error) && stop_signal() == 0;
    };
    const SESSION_RESULT result = filter_stream(&filter, in, &out, stream, options.settings, hook);
    return finish_session(result, &out, &watch);
}

}  // namespace

}  // namespace varnel::cli

int main(int argc, char** argv) {
    using namespace varnel::cli;
    if (!keep_standard_descriptors_open()) return EXIT_FAILURE;
    CLI_OPTIONS options;
    std::string error;
    try {
        switch (parse_options(argc, argv, &options, &error)) {
            case PARSED::USAGE_ERROR:
                return fail(error, EXIT_USAGE);
            case PARSED::HELP:
                return write_to_standard_output(help_text());
            case PARSED::VERSION:
                return write_to_standard_output(std::string("varnel ") + VARNEL_VERSION + "\n");
            case PARSED::SESSION:
                break;
        }
        if (!check_output_name(options.output, &error)) return fail(error, EXIT_USAGE);
        if (options.preview_frame >= 0 && !check_preview_name(options.preview_path.c_str(), &error))
            return fail(error, EXIT_USAGE);
        // A closed output pipe shows up as EPIPE from the write, and ends the session
        // quietly.
        std::signal(SIGPIPE, SIG_IGN);
        catch_stop_signals();
        return run_session(options);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
}
