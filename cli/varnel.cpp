// varnel: the filter over a YUV4MPEG2 stream, from a file or a pipe.
#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "cli/filter_stream.h"
#include "cli/watch.h"
#include "cli/y4m.h"
#include "host/filter_table.h"

namespace {

constexpr int EXIT_USAGE = 2;

// The settings start at the plug-in's defaults and keep to its sliders'
// ranges, as its registration table states them.
const FILTER_DLL& plugin_table() {
    return *GetFilterTable();
}

struct CLI_OPTIONS {
    int track[4];  // as the host's tracks: the thresholds of y, cb, cr, the ratio
    bool time_axis;
    bool quiet = false;
    bool stats = false;
    int64_t preview_frame = -1;  // none
    std::string preview_path;
    const char* input = nullptr;
    const char* output = nullptr;
};

enum OPTION_ID {
    OPTION_LUMA = 256,
    OPTION_CB,
    OPTION_CR,
    OPTION_RATIO,
    OPTION_NO_TIME_AXIS,
    OPTION_STATS,
    OPTION_PREVIEW,
    OPTION_QUIET = 'q',
    OPTION_HELP = 'h',
    OPTION_VERSION = 'V',
};

CLI_OPTIONS default_options() {
    const FILTER_DLL& table = plugin_table();
    CLI_OPTIONS options;
    std::copy_n(table.track_default, std::size(options.track), options.track);
    options.time_axis = table.check_default[0] != 0;
    return options;
}

constexpr int NO_TRACK = -1;

// One command-line option. Numeric options set one of the host's tracks.
struct OPTION_ENTRY {
    const char* name;
    int id;                  // a short option's letter, or an OPTION_ID above 255
    const char* value_name;  // null for a switch
    const char* help;
    int track;  // the track a numeric option sets, else NO_TRACK
};

constexpr OPTION_ENTRY OPTION_TABLE[] = {
    {"luma", OPTION_LUMA, "N", "luminance threshold", 0},
    {"cb", OPTION_CB, "N", "blue-difference threshold", 1},
    {"cr", OPTION_CR, "N", "red-difference threshold", 2},
    {"ratio", OPTION_RATIO, "N", "population ratio, in percent", 3},
    {"no-time-axis", OPTION_NO_TIME_AXIS, nullptr, "don't hold still areas from frame to frame",
     NO_TRACK},
    {"stats", OPTION_STATS, nullptr, "print distinct values and pixels held, per frame", NO_TRACK},
    {"preview", OPTION_PREVIEW, "N:FILE", "write frame N before and after as a PNG", NO_TRACK},
    {"quiet", OPTION_QUIET, nullptr, "show no progress line", NO_TRACK},
    {"help", OPTION_HELP, nullptr, "show this help and exit", NO_TRACK},
    {"version", OPTION_VERSION, nullptr, "show the version and exit", NO_TRACK},
};

std::string track_range(int track) {
    const FILTER_DLL& table = plugin_table();
    return std::to_string(table.track_s[track]) + "-" + std::to_string(table.track_e[track]);
}

void print_help() {
    std::printf(
        "Usage: varnel [OPTIONS] INPUT OUTPUT\n"
        "Merges rarely used Y, Cb and Cr values of each frame into nearby common ones\n"
        "and holds still areas steady. INPUT and OUTPUT are YUV4MPEG2 streams; - is\n"
        "standard input or output:\n"
        "  ffmpeg -i in.mp4 -f yuv4mpegpipe - | varnel - - | ffmpeg -f yuv4mpegpipe -i - out.mp4\n"
        "Thresholds are on the host's scale (Y 0-4096 from black to white).\n\n");
    for (const OPTION_ENTRY& entry : OPTION_TABLE) {
        const std::string letter = entry.id < 256 ? std::string("-") + char(entry.id) + "," : "";
        const std::string flag = std::string("--") + entry.name +
                                 (entry.value_name ? std::string(" ") + entry.value_name : "");
        std::string help = entry.help;
        if (entry.track != NO_TRACK)
            help += " (" + track_range(entry.track) + ", default " +
                    std::to_string(plugin_table().track_default[entry.track]) + ")";
        std::printf("  %-3s %-16s %s\n", letter.c_str(), flag.c_str(), help.c_str());
    }
}

const OPTION_ENTRY* find_option(int id) {
    for (const OPTION_ENTRY& entry : OPTION_TABLE)
        if (entry.id == id) return &entry;
    return nullptr;
}

bool parse_track(const OPTION_ENTRY& entry, const char* text, int* value, std::string* error) {
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text, &end, 10);
    const std::string name = std::string("--") + entry.name;
    if (*text == '\0' || *end != '\0' || errno == ERANGE) {
        *error = name + ": '" + text + "' is not a number";
        return false;
    }
    const FILTER_DLL& table = plugin_table();
    if (number < table.track_s[entry.track] || number > table.track_e[entry.track]) {
        *error = name + ": " + text + " is out of range (" + track_range(entry.track) + ")";
        return false;
    }
    *value = int(number);
    return true;
}

enum class PARSED { RUN, DONE, USAGE_ERROR };

PARSED apply_option(const OPTION_ENTRY& entry, const char* value, CLI_OPTIONS* options,
                    std::string* error) {
    if (entry.track != NO_TRACK)
        return parse_track(entry, value, &options->track[entry.track], error) ? PARSED::RUN
                                                                              : PARSED::USAGE_ERROR;
    switch (entry.id) {
        case OPTION_NO_TIME_AXIS:
            options->time_axis = false;
            break;
        case OPTION_QUIET:
            options->quiet = true;
            break;
        case OPTION_STATS:
            options->stats = true;
            break;
        case OPTION_PREVIEW:
            if (!parse_preview(value, &options->preview_frame, &options->preview_path, error))
                return PARSED::USAGE_ERROR;
            break;
        case OPTION_HELP:
            print_help();
            return PARSED::DONE;
        case OPTION_VERSION:
            std::printf("varnel %s\n", VARNEL_VERSION);
            return PARSED::DONE;
    }
    return PARSED::RUN;
}

// The getopt_long tables built from OPTION_TABLE.
std::vector<option> long_options() {
    std::vector<option> table;
    for (const OPTION_ENTRY& entry : OPTION_TABLE)
        table.push_back(
            {entry.name, entry.value_name ? required_argument : no_argument, nullptr, entry.id});
    table.push_back({});
    return table;
}

std::string short_options() {
    std::string letters = ":";  // report a missing value as ':'
    for (const OPTION_ENTRY& entry : OPTION_TABLE) {
        if (entry.id >= 256) continue;
        letters += char(entry.id);
        if (entry.value_name) letters += ':';
    }
    return letters;
}

PARSED parse_options(int argc, char** argv, CLI_OPTIONS* options, std::string* error) {
    const std::vector<option> table = long_options();
    const std::string letters = short_options();
    opterr = 0;
    for (int id; (id = getopt_long(argc, argv, letters.c_str(), table.data(), nullptr)) != -1;) {
        const OPTION_ENTRY* entry = find_option(id);
        if (id == ':') {
            *error = std::string("option '") + argv[optind - 1] + "' needs a value";
            return PARSED::USAGE_ERROR;
        }
        if (id == '?' && optopt != 0 && find_option(optopt)) {
            *error = std::string("option '") + argv[optind - 1] + "' takes no value";
            return PARSED::USAGE_ERROR;
        }
        if (!entry) {
            const std::string given =
                optopt > 0 && optopt < 256 ? std::string("-") + char(optopt) : argv[optind - 1];
            *error = "unknown option '" + given + "' (see --help)";
            return PARSED::USAGE_ERROR;
        }
        const PARSED parsed = apply_option(*entry, optarg, options, error);
        if (parsed != PARSED::RUN) return parsed;
    }
    if (argc - optind != 2) {
        *error = "expected INPUT and OUTPUT (see --help)";
        return PARSED::USAGE_ERROR;
    }
    options->input = argv[optind];
    options->output = argv[optind + 1];
    return PARSED::RUN;
}

bool is_standard_stream(const char* path) {
    return std::strcmp(path, "-") == 0;
}

std::string system_error(const char* what, const char* path) {
    return std::string(what) + " '" + path + "': " + std::strerror(errno);
}

// Refuses to write over the file being read.
bool same_file(FILE* in, const char* output) {
    struct stat in_stat, out_stat;
    return fstat(fileno(in), &in_stat) == 0 && stat(output, &out_stat) == 0 &&
           S_ISREG(in_stat.st_mode) && in_stat.st_dev == out_stat.st_dev &&
           in_stat.st_ino == out_stat.st_ino;
}

int fail(const std::string& message, int status = EXIT_FAILURE) {
    std::fprintf(stderr, "varnel: %s\n", message.c_str());
    return status;
}

// Flushes and closes the output; false with errno set when the last frames
// could not be written.
bool close_output(FILE* out) {
    const bool flushed = std::fflush(out) == 0 && !std::ferror(out);
    const int flush_errno = errno;
    const bool closed = out == stdout || std::fclose(out) == 0;
    if (!flushed) errno = flush_errno;
    return flushed && closed;
}

int run(const CLI_OPTIONS& options) {
    FILE* in = is_standard_stream(options.input) ? stdin : std::fopen(options.input, "rb");
    if (!in) return fail(system_error("cannot open", options.input));
    Y4M_STREAM stream;
    std::string error;
    if (!read_y4m_header(in, &stream, &error)) return fail(error);
    const bool to_stdout = is_standard_stream(options.output);
    if (!to_stdout && same_file(in, options.output))
        return fail("the input and the output are the same file");
    FILE* out = to_stdout ? stdout : std::fopen(options.output, "wb");
    if (!out) return fail(system_error("cannot write", options.output));

    WATCH_STATE watch = start_watching({options.quiet, options.stats, options.time_axis,
                                        options.preview_frame, options.preview_path},
                                       in, stream);
    const FILTER_OPTIONS filter = {settings_from_tracks(options.track), options.time_axis};
    const RUN_RESULT result = filter_stream(in, out, stream, filter, frame_watcher(&watch));
    const bool closed = close_output(out);
    const bool watched = finish_watching(&watch, result.frames, &error);
    if (result.end == RUN_END::OUTPUT_CLOSED || (!closed && errno == EPIPE)) return EXIT_FAILURE;
    if (result.end == RUN_END::FAILED) return fail(result.error);
    if (!closed) return fail(system_error("cannot write", options.output));
    if (!watched) return fail(error);
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    CLI_OPTIONS options = default_options();
    std::string error;
    switch (parse_options(argc, argv, &options, &error)) {
        case PARSED::USAGE_ERROR:
            return fail(error, EXIT_USAGE);
        case PARSED::DONE:
            return EXIT_SUCCESS;
        case PARSED::RUN:
            break;
    }
    // A closed output pipe shows up as EPIPE from the write, and ends the run
    // quietly.
    std::signal(SIGPIPE, SIG_IGN);
    return run(options);
}
