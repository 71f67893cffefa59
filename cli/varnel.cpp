// varnel: the filter over a YUV4MPEG2 stream, from a file or a pipe.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli/filter_stream.h"
#include "cli/output_file.h"
#include "cli/stop_signals.h"
#include "cli/watch.h"
#include "cli/y4m.h"
#include "reduce/reduce.h"

namespace {

using varnel::SETTING_TABLE;

constexpr int EXIT_USAGE = 2;

struct CLI_OPTIONS {
    varnel::REDUCE_SETTINGS settings = varnel::DEFAULT_SETTINGS;
    int threads = 1;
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
    OPTION_TIME_AXIS,
    OPTION_NO_TIME_AXIS,
    OPTION_STATS,
    OPTION_PREVIEW,
    OPTION_THREADS,
    OPTION_QUIET = 'q',
    OPTION_HELP = 'h',
    OPTION_VERSION = 'V',
};

constexpr int NO_SETTING = -1;

// varnel's own numeric options, numbered after the core's settings.
enum { SETTING_THREADS = varnel::SETTING_COUNT };
constexpr varnel::SETTING_INFO THREADS_INFO = {
    "threads",
    "threads; with 2, the next frame is read while this one is filtered and written; with 3 "
    "or more, reading, filtering and writing have one each (more gain nothing)",
    1, 64, 1};

const varnel::SETTING_INFO& setting_info(int setting) {
    return setting == SETTING_THREADS ? THREADS_INFO : SETTING_TABLE[setting];
}

// One command-line option. Numeric options set one of the core's settings.
struct OPTION_ENTRY {
    const char* name;
    int id;                  // a short option's letter, or an OPTION_ID above 255
    const char* value_name;  // null for a switch
    const char* help;
    int setting;  // the numeric setting an option sets, else NO_SETTING
};

int& numeric_setting(CLI_OPTIONS* options, int setting) {
    varnel::REDUCE_SETTINGS* s = &options->settings;
    int* const fields[] = {&s->threshold_y,
                           &s->threshold_cb,
                           &s->threshold_cr,
                           &s->ratio,
                           nullptr /* the time axis: a switch */,
                           &options->threads};
    return *fields[setting];
}

constexpr OPTION_ENTRY OPTION_TABLE[] = {
    {"luma", OPTION_LUMA, "N", "luminance threshold", varnel::SETTING_LUMA},
    {"cb", OPTION_CB, "N", "blue-difference threshold", varnel::SETTING_CB},
    {"cr", OPTION_CR, "N", "red-difference threshold", varnel::SETTING_CR},
    {"ratio", OPTION_RATIO, "N", "population ratio, in percent", varnel::SETTING_RATIO},
    {"time-axis", OPTION_TIME_AXIS, nullptr, SETTING_TABLE[varnel::SETTING_TIME_AXIS].meaning,
     NO_SETTING},
    {"no-time-axis", OPTION_NO_TIME_AXIS, nullptr, "don't hold still areas", NO_SETTING},
    {"stats", OPTION_STATS, nullptr,
     "print per frame the distinct values of Y, Cb and Cr before and after merging, and the "
     "share of pixels held; \"after\" is before the time axis holds pixels, so the frame "
     "written may have more",
     NO_SETTING},
    {"preview", OPTION_PREVIEW, "N:FILE", "write frame N before and after as a PNG", NO_SETTING},
    {"threads", OPTION_THREADS, "N", THREADS_INFO.meaning, SETTING_THREADS},
    {"quiet", OPTION_QUIET, nullptr, "show no progress line", NO_SETTING},
    {"help", OPTION_HELP, nullptr, "show this help and exit", NO_SETTING},
    {"version", OPTION_VERSION, nullptr, "show the version and exit", NO_SETTING},
};

constexpr const char* HELP_INTRODUCTION =
    "Usage: varnel [OPTIONS] INPUT OUTPUT\n"
    "Merges rarely used Y, Cb and Cr values of each frame into nearby common ones\n"
    "and holds still areas steady. INPUT and OUTPUT are YUV4MPEG2 streams; - is\n"
    "standard input or output. With ffmpeg on either side:\n"
    "  ffmpeg -v error -i in.mp4 -f yuv4mpegpipe - | varnel - - |\n"
    "      ffmpeg -v error -f yuv4mpegpipe -i - out.mkv\n"
    "Thresholds are distances on one scale at every bit depth: Y runs 0-4096 from\n"
    "black to white, Cb and Cr -2048 to 2048. One 8-bit code is about 18.7 of it in\n"
    "Y and 18.3 in Cb and Cr (a quarter of that at 10 bits), so --luma 50 merges\n"
    "8-bit luma values up to 2 codes apart.\n\n";

constexpr size_t HELP_WIDTH = 79;
constexpr size_t HELP_INDENT = 23;  // where an option's text starts

std::string setting_range(int setting) {
    return std::to_string(setting_info(setting).minimum) + "-" +
           std::to_string(setting_info(setting).maximum);
}

// `words` after `start`, broken into lines of HELP_WIDTH at most, each
// further line indented to HELP_INDENT.
std::string wrapped(std::string start, std::string_view words) {
    std::string text;
    std::string line = std::move(start);
    line.resize(std::max(line.size() + 1, HELP_INDENT), ' ');
    bool line_empty = true;
    for (size_t at = 0; at < words.size();) {
        const size_t end = std::min(words.find(' ', at), words.size());
        const std::string_view word = words.substr(at, end - at);
        if (!line_empty && line.size() + 1 + word.size() > HELP_WIDTH) {
            text += line + "\n";
            line = std::string(HELP_INDENT, ' ');
            line_empty = true;
        }
        if (!line_empty) line += ' ';
        line += word;
        line_empty = false;
        at = end + 1;
    }
    return text + line + "\n";
}

std::string option_help(const OPTION_ENTRY& entry) {
    std::string help = entry.help;
    if (entry.setting != NO_SETTING)
        help += " (" + setting_range(entry.setting) + ", default " +
                std::to_string(setting_info(entry.setting).default_value) + ")";
    const bool time_axis_default = varnel::DEFAULT_SETTINGS.time_axis;
    if ((entry.id == OPTION_TIME_AXIS && time_axis_default) ||
        (entry.id == OPTION_NO_TIME_AXIS && !time_axis_default))
        help += " (the default)";
    return help;
}

std::string help_text() {
    std::string text = HELP_INTRODUCTION;
    for (const OPTION_ENTRY& entry : OPTION_TABLE) {
        const std::string letter = entry.id < 256 ? std::string("-") + char(entry.id) + "," : "";
        const std::string flag = std::string("--") + entry.name +
                                 (entry.value_name ? std::string(" ") + entry.value_name : "");
        text +=
            wrapped("  " + letter + std::string(4 - letter.size(), ' ') + flag, option_help(entry));
    }
    return text;
}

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
    const varnel::SETTING_INFO& setting = setting_info(entry.setting);
    if (number < setting.minimum || number > setting.maximum) {
        *error = name + ": " + text + " is out of range (" + setting_range(entry.setting) + ")";
        return false;
    }
    *value = int(number);
    return true;
}

enum class PARSED { RUN, HELP, VERSION, USAGE_ERROR };

PARSED apply_option(const OPTION_ENTRY& entry, const char* value, CLI_OPTIONS* options,
                    std::string* error) {
    if (entry.setting != NO_SETTING)
        return parse_setting(entry, value, &numeric_setting(options, entry.setting), error)
                   ? PARSED::RUN
                   : PARSED::USAGE_ERROR;
    switch (entry.id) {
        case OPTION_TIME_AXIS:
        case OPTION_NO_TIME_AXIS:
            options->settings.time_axis = entry.id == OPTION_TIME_AXIS;
            break;
        case OPTION_QUIET:
            options->quiet = true;
            break;
        case OPTION_STATS:
            options->stats = true;
            break;
        case OPTION_PREVIEW:
            if (options->preview_frame >= 0) {
                *error = "--preview: given twice; varnel writes one preview a run";
                return PARSED::USAGE_ERROR;
            }
            if (!parse_preview(value, &options->preview_frame, &options->preview_path, error))
                return PARSED::USAGE_ERROR;
            break;
        case OPTION_HELP:
            return PARSED::HELP;
        case OPTION_VERSION:
            return PARSED::VERSION;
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

// Extensions of containers and pictures: a file so named would hold
// YUV4MPEG2 under a false name.
constexpr std::string_view OTHER_FORMATS[] = {
    "3gp",  "avi", "bmp", "flv", "gif", "jpeg", "jpg", "m2ts", "m4v", "mkv",  "mov",  "mp4",
    "mpeg", "mpg", "mts", "mxf", "ogv", "png",  "tif", "tiff", "ts",  "webm", "webp", "wmv",
};

bool named_for_another_format(std::string_view path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
        return false;
    std::string extension(path.substr(dot + 1));
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (std::string_view other : OTHER_FORMATS)
        if (extension == other) return true;
    return false;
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
    if (named_for_another_format(options->output)) {
        *error = std::string("'") + options->output +
                 "' is named for another format than the YUV4MPEG2 varnel writes; let ffmpeg "
                 "make it: varnel IN - | ffmpeg -f yuv4mpegpipe -i - " +
                 options->output;
        return PARSED::USAGE_ERROR;
    }
    return PARSED::RUN;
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

// One file by device and inode, whatever its names. Devices such as /dev/null
// are shared harmlessly.
bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && !S_ISCHR(a.st_mode);
}

struct NAMED_FILE {
    bool open;
    struct stat status;
    const char* what;
};

NAMED_FILE file_of(int fd, const char* what) {
    NAMED_FILE file = {false, {}, what};
    file.open = fstat(fd, &file.status) == 0;
    return file;
}

// The video goes neither onto a terminal nor back into its input, and the
// preview over none of the files the video comes from or goes to.
bool check_destinations(FILE* in, const OUTPUT_FILE& out, const CLI_OPTIONS& options,
                        std::string* error) {
    if (isatty(out.fd)) {
        *error =
            "refusing to write video to a terminal; give an OUTPUT file or redirect standard "
            "output";
        return false;
    }
    const NAMED_FILE files[] = {file_of(fileno(in), "the input"), file_of(out.fd, "the output"),
                                file_of(STDIN_FILENO, "standard input"),
                                file_of(STDOUT_FILENO, "standard output")};
    const NAMED_FILE& input = files[0];
    const NAMED_FILE& output = files[1];
    if (input.open && output.open && same_file(input.status, output.status)) {
        *error = "the input and the output are the same file";
        return false;
    }
    struct stat preview;
    if (options.preview_frame < 0 || stat(options.preview_path.c_str(), &preview) != 0) return true;
    for (const NAMED_FILE& file : files) {
        if (file.open && same_file(preview, file.status)) {
            *error = "the preview '" + options.preview_path + "' would overwrite " + file.what;
            return false;
        }
    }
    return true;
}

// After a run cut short, the output keeps its whole frames; a file varnel
// made that got none is removed.
void settle_output(const RUN_RESULT& result, OUTPUT_FILE* out) {
    if (result.end == RUN_END::FINISHED) return;
    if (result.frames == 0) remove_output(out);
    if (!cut_back_output(*out))
        std::fprintf(stderr, "varnel: cannot cut %s back to its last whole frame: %s\n",
                     printable(out->name).c_str(), std::strerror(errno));
}

int finish_run(const RUN_RESULT& result, OUTPUT_FILE* out, WATCH_STATE* watch) {
    settle_output(result, out);
    const int close_error = close_output(out);
    std::string watch_error;
    const bool watched = finish_watching(watch, result.frames, &watch_error);
    if (const int signal = stop_signal()) die_of_signal(signal);
    if (result.end == RUN_END::OUTPUT_CLOSED) return EXIT_FAILURE;  // the reader went away
    if (result.end == RUN_END::FAILED) return fail(result.error);
    if (close_error) return fail(output_error(*out, close_error));
    if (!watched) return fail(watch_error);
    return EXIT_SUCCESS;
}

// Gives the output up before anything is written to it.
int refuse_output(OUTPUT_FILE* out, const std::string& message) {
    settle_output({RUN_END::FAILED, 0, ""}, out);
    close_output(out);
    return fail(message);
}

// The output is opened, and checked, before anything is read; it is emptied
// only once the stream's header has been read and the memory for its frames
// had, so that a run that cannot start leaves it as it was.
int run(const CLI_OPTIONS& options) {
    FILE* in = std::strcmp(options.input, "-") == 0 ? stdin : std::fopen(options.input, "rb");
    if (!in)
        return fail(std::string("cannot open '") + options.input + "': " + std::strerror(errno));
    OUTPUT_FILE out;
    std::string error;
    if (!open_output(options.output, &out, &error)) return fail(error);
    if (!check_destinations(in, out, options, &error)) return refuse_output(&out, error);
    Y4M_STREAM stream;
    if (!read_y4m_header(in, &stream, &error)) return refuse_output(&out, error);
    STREAM_FILTER filter;
    if (!prepare_stream_filter(stream, options.settings, options.threads, &filter, &error))
        return refuse_output(&out, error);
    if (const int start_error = start_output(&out))
        return refuse_output(&out, output_error(out, start_error));

    WATCH_STATE watch = start_watching({options.quiet, options.stats, options.settings.time_axis,
                                        options.preview_frame, options.preview_path},
                                       in, stream);
    const FRAME_HOOK watcher = frame_watcher(&watch);
    // A signal's request to stop is seen once each frame is written.
    const FRAME_HOOK hook = [&watcher](const FRAME_DONE& done, std::string* hook_error) {
        return watcher(done, hook_error) && stop_signal() == 0;
    };
    const RUN_RESULT result = filter_stream(&filter, in, &out, stream, options.settings, hook);
    return finish_run(result, &out, &watch);
}

}  // namespace

int main(int argc, char** argv) {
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
            case PARSED::RUN:
                break;
        }
        // A closed output pipe shows up as EPIPE from the write, and ends the run
        // quietly.
        std::signal(SIGPIPE, SIG_IGN);
        catch_stop_signals();
        return run(options);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
}
