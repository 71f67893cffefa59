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
#include "reduce/reduce.h"

namespace {

using varnel::SETTING_TABLE;

constexpr int EXIT_USAGE = 2;

struct CLI_OPTIONS {
    varnel::REDUCE_SETTINGS settings = varnel::DEFAULT_SETTINGS;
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

constexpr int NO_SETTING = -1;

// One command-line option. Numeric options set one of the core's settings.
struct OPTION_ENTRY {
    const char* name;
    int id;                  // a short option's letter, or an OPTION_ID above 255
    const char* value_name;  // null for a switch
    const char* help;
    int setting;  // the numeric setting an option sets, else NO_SETTING
};

int& numeric_setting(varnel::REDUCE_SETTINGS* s, int setting) {
    int* const fields[] = {&s->threshold_y, &s->threshold_cb, &s->threshold_cr, &s->ratio};
    return *fields[setting];
}

constexpr OPTION_ENTRY OPTION_TABLE[] = {
    {"luma", OPTION_LUMA, "N", "luminance threshold", varnel::SETTING_LUMA},
    {"cb", OPTION_CB, "N", "blue-difference threshold", varnel::SETTING_CB},
    {"cr", OPTION_CR, "N", "red-difference threshold", varnel::SETTING_CR},
    {"ratio", OPTION_RATIO, "N", "population ratio, in percent", varnel::SETTING_RATIO},
    {"no-time-axis", OPTION_NO_TIME_AXIS, nullptr, "don't hold still areas from frame to frame",
     NO_SETTING},
    {"stats", OPTION_STATS, nullptr, "print distinct values and pixels held, per frame",
     NO_SETTING},
    {"preview", OPTION_PREVIEW, "N:FILE", "write frame N before and after as a PNG", NO_SETTING},
    {"quiet", OPTION_QUIET, nullptr, "show no progress line", NO_SETTING},
    {"help", OPTION_HELP, nullptr, "show this help and exit", NO_SETTING},
    {"version", OPTION_VERSION, nullptr, "show the version and exit", NO_SETTING},
};

std::string setting_range(int setting) {
    return std::to_string(SETTING_TABLE[setting].minimum) + "-" +
           std::to_string(SETTING_TABLE[setting].maximum);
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
        if (entry.setting != NO_SETTING)
            help += " (" + setting_range(entry.setting) + ", default " +
                    std::to_string(SETTING_TABLE[entry.setting].default_value) + ")";
        std::printf("  %-3s %-16s %s\n", letter.c_str(), flag.c_str(), help.c_str());
    }
}

const OPTION_ENTRY* find_option(int id) {
    for (const OPTION_ENTRY& entry : OPTION_TABLE)
        if (entry.id == id) return &entry;
    return nullptr;
}

bool parse_setting(const OPTION_ENTRY& entry, const char* text, int* value, std::string* error) {
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text, &end, 10);
    const std::string name = std::string("--") + entry.name;
    if (*text == '\0' || *end != '\0' || errno == ERANGE) {
        *error = name + ": '" + text + "' is not a number";
        return false;
    }
    const varnel::SETTING_INFO& setting = SETTING_TABLE[entry.setting];
    if (number < setting.minimum || number > setting.maximum) {
        *error = name + ": " + text + " is out of range (" + setting_range(entry.setting) + ")";
        return false;
    }
    *value = int(number);
    return true;
}

enum class PARSED { RUN, DONE, USAGE_ERROR };

PARSED apply_option(const OPTION_ENTRY& entry, const char* value, CLI_OPTIONS* options,
                    std::string* error) {
    if (entry.setting != NO_SETTING)
        return parse_setting(entry, value, &numeric_setting(&options->settings, entry.setting),
                             error)
                   ? PARSED::RUN
                   : PARSED::USAGE_ERROR;
    switch (entry.id) {
        case OPTION_NO_TIME_AXIS:
            options->settings.time_axis = false;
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

    WATCH_STATE watch = start_watching({options.quiet, options.stats, options.settings.time_axis,
                                        options.preview_frame, options.preview_path},
                                       in, stream);
    const RUN_RESULT result =
        filter_stream(in, out, stream, options.settings, frame_watcher(&watch));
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
    CLI_OPTIONS options;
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
