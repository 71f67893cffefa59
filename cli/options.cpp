/*
 * Turns argv into CLI_OPTIONS and writes the help, both from OPTION_TABLE, so that what is parsed
 * and what is described stay together. parse_options() fills a PARSE_STATE with the defaults, lets
 * parse_option_list() run getopt_long over the arguments, and each option found goes through
 * apply_option(). Only when that ends in SESSION are the collected numbers turned into settings
 * and the two paths taken from what getopt left over. The functions share getopt's globals optind,
 * optopt and optarg, so their values must be read before the next getopt call.
 */
#include "cli/options.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

#include "threads/worker_pool.h"

namespace varnel::cli {

namespace {

using varnel::SETTING_TABLE;

enum OPTION_ID {
    // Starts above the largest character code, so an id below 256 can be used as a short option's
    // letter and the two kinds never collide in find_option().
    OPTION_LUMA = 256,
    OPTION_CB,
    OPTION_CR,
    OPTION_RATIO,
    OPTION_TIME_AXIS,
    OPTION_NO_TIME_AXIS,
    OPTION_STATS,
    OPTION_PREVIEW,
    OPTION_THREADS,
    OPTION_FORCE = 'f',
    OPTION_QUIET = 'q',
    OPTION_HELP = 'h',
    OPTION_VERSION = 'V',
};

// A whole-number option of varnel's own: the field it sets, the numbers it
// takes, and what its default is said to be.
struct OWN_NUMBER {
    int CLI_OPTIONS::*field;
    int minimum;
    int maximum;
    // A function rather than a text, because the default depends on the environment and the
    // machine at run time.
    std::string (*default_said)();
};

// getenv() gives null when the variable is not set and hardware_concurrency() may give 0; both go
// on to default_threads() as they are.
int threads_by_default() {
    return default_threads(std::getenv("VARNEL_THREADS"), std::thread::hardware_concurrency());
}

std::string threads_default_said() {
    return "VARNEL_THREADS or the machine's cores, here " + std::to_string(threads_by_default());
}

constexpr OWN_NUMBER THREADS = {&CLI_OPTIONS::threads, 1, 64, threads_default_said};

// Settings are numbered from 0 as indexes into SETTING_TABLE, so -1 cannot be one.
constexpr int NO_SETTING = -1;

// One command-line option. One that takes a number sets one of the core's
// settings or a number of varnel's own; the others do what apply_option()
// says.
struct OPTION_ENTRY {
    const char* name;
    int id;                  // a short option's letter, or an OPTION_ID above 255
    const char* value_name;  // null for a switch
    const char* help;
    int setting = NO_SETTING;                // the core's setting it sets (a SETTING_ID)
    const OWN_NUMBER* own_number = nullptr;  // else varnel's own number it sets
    bool value_optional = false;             // given as --name=VALUE, if at all
};

// The order here is the order in the help. An option with a setting or an own number needs only
// its row; another one needs a case in apply_option() too, or it is accepted without effect. The
// time-axis pair has no setting in its rows, since that would make both ask for a number.
constexpr OPTION_ENTRY OPTION_TABLE[] = {
    {"luma", OPTION_LUMA, "N", "luminance threshold", varnel::SETTING_LUMA},
    {"cb", OPTION_CB, "N", "blue-difference threshold", varnel::SETTING_CB},
    {"cr", OPTION_CR, "N", "red-difference threshold", varnel::SETTING_CR},
    {"ratio", OPTION_RATIO, "N", "population ratio, in percent", varnel::SETTING_RATIO},
    {"time-axis", OPTION_TIME_AXIS, nullptr, SETTING_TABLE[varnel::SETTING_TIME_AXIS].meaning},
    {"no-time-axis", OPTION_NO_TIME_AXIS, nullptr, "don't hold still areas"},
    {"stats", OPTION_STATS, "summary",
     "print per frame the distinct values of Y, Cb and Cr before and after merging and as "
     "written (held pixels keep earlier values, so the two may differ), and the share of "
     "pixels held, then the means over the stream; with =summary, the means alone",
     NO_SETTING, nullptr, true},
    {"preview", OPTION_PREVIEW, "N:FILE",
     "write a PNG of frame N before and after, each with a map of its change in Y since the "
     "frame before and its histograms"},
    {"threads", OPTION_THREADS, "N",
     "threads; with 2, the next frame is read while this one is filtered and written; with 3, "
     "reading, filtering and writing have one each; with more, filtering has all but two, "
     "splitting each frame into bands",
     NO_SETTING, &THREADS},
    {"force", OPTION_FORCE, nullptr,
     "replace an OUTPUT file that holds data; without it, varnel refuses to"},
    {"quiet", OPTION_QUIET, nullptr, "show no progress line"},
    {"help", OPTION_HELP, nullptr, "show this help and exit"},
    {"version", OPTION_VERSION, nullptr, "show the version and exit"},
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

bool takes_number(const OPTION_ENTRY& entry) {
    return entry.setting != NO_SETTING || entry.own_number;
}

// The numbers an option that takes one accepts.
struct NUMBER_RANGE {
    int minimum;
    int maximum;
};

// Only for entries that pass takes_number(): for others own_number is null here. The same holds
// for default_said().
NUMBER_RANGE number_range(const OPTION_ENTRY& entry) {
    if (entry.setting != NO_SETTING) {
        const varnel::SETTING_INFO& setting = SETTING_TABLE[entry.setting];
        return {setting.minimum, setting.maximum};
    }
    return {entry.own_number->minimum, entry.own_number->maximum};
}

std::string default_said(const OPTION_ENTRY& entry) {
    if (entry.setting != NO_SETTING)
        return std::to_string(SETTING_TABLE[entry.setting].default_value);
    return entry.own_number->default_said();
}

std::string range_text(const NUMBER_RANGE& range) {
    return std::to_string(range.minimum) + "-" + std::to_string(range.maximum);
}

// `words` after `start`, broken into lines of HELP_WIDTH at most, each
// further line indented to HELP_INDENT.
std::string wrapped(std::string start, std::string_view words) {
    std::string text;
    std::string line = std::move(start);
    // At least one space must part the option from its text. "--preview N:FILE" with its margin is
    // 22 wide and just fits; "--stats[=summary]" is 23 and gets a line to itself.
    if (line.size() >= HELP_INDENT) {  // too long to be followed on its line
        text = line + "\n";
        line.clear();
    }
    line.resize(HELP_INDENT, ' ');
    bool line_empty = true;
    for (size_t at = 0; at < words.size();) {
        const size_t end = std::min(words.find(' ', at), words.size());
        const std::string_view word = words.substr(at, end - at);
        // The first word of a line is never moved on, so a word wider than the column overruns it
        // instead of leaving blank lines behind.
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
    if (takes_number(entry)) {
        help += " (" + range_text(number_range(entry)) + ", default " + default_said(entry) + ")";
    }
    const bool time_axis_default = varnel::DEFAULT_SETTINGS.time_axis;
    if ((entry.id == OPTION_TIME_AXIS && time_axis_default) ||
        (entry.id == OPTION_NO_TIME_AXIS && !time_axis_default))
        help += " (the default)";
    return help;
}

// " N" after a value the option needs, "[=summary]" after one it may take.
std::string value_shown(const OPTION_ENTRY& entry) {
    if (!entry.value_name) return "";
    if (entry.value_optional) return std::string("[=") + entry.value_name + "]";
    return std::string(" ") + entry.value_name;
}

// Null for getopt's own answers '?' and ':', which are no option's id.
const OPTION_ENTRY* find_option(int id) {
    for (const OPTION_ENTRY& entry : OPTION_TABLE)
        if (entry.id == id) return &entry;
    return nullptr;
}

// The command line takes whole numbers only, within the option's range.
bool parse_number(const OPTION_ENTRY& entry, const char* text, int* value, std::string* error) {
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text, &end, 10);
    const std::string name = std::string("--") + entry.name;
    // strtol() stops at the first character it can't use, so "5x" leaves `end` short of the
    // terminator. "50.5" stops at the point with digits before it, which makes it a decimal; ".5"
    // has none and is called no number.
    if (*text == '\0' || *end != '\0' || errno == ERANGE) {
        // 50.5 is a number, just not one the command line takes.
        const bool decimal = end != text && (*end == '.' || *end == ',');
        *error = name + ": '" + text + (decimal ? "' is not a whole number" : "' is not a number");
        return false;
    }
    const NUMBER_RANGE range = number_range(entry);
    // Compared as a long, before the cast, so that a large number cannot wrap into the range.
    if (number < range.minimum || number > range.maximum) {
        *error = name + ": " + text + " is out of range (" + range_text(range) + ")";
        return false;
    }
    *value = int(number);
    return true;
}

// What the options have set so far: the core's settings as the numbers a
// front end hands over, and the rest.
struct PARSE_STATE {
    CLI_OPTIONS* options;
    double setting_numbers[varnel::SETTING_COUNT];
};

// SESSION here means no more than "go on with the next option". A number given twice keeps the
// later value.
PARSED apply_number(const OPTION_ENTRY& entry, const char* value, PARSE_STATE* state,
                    std::string* error) {
    int number = 0;
    if (!parse_number(entry, value, &number, error)) return PARSED::USAGE_ERROR;
    if (entry.setting != NO_SETTING)
        state->setting_numbers[entry.setting] = number;
    else
        state->options->*entry.own_number->field = number;
    return PARSED::SESSION;
}

PARSED apply_option(const OPTION_ENTRY& entry, const char* value, PARSE_STATE* state,
                    std::string* error) {
    if (takes_number(entry)) return apply_number(entry, value, state, error);
    CLI_OPTIONS* options = state->options;
    switch (entry.id) {
        case OPTION_TIME_AXIS:
        case OPTION_NO_TIME_AXIS:
            // The two switches write one setting, so the later of them on the command line wins.
            state->setting_numbers[varnel::SETTING_TIME_AXIS] = entry.id == OPTION_TIME_AXIS;
            break;
        case OPTION_FORCE:
            options->force = true;
            break;
        case OPTION_QUIET:
            options->quiet = true;
            break;
        case OPTION_STATS:
            if (value && std::string_view(value) != "summary") {
                *error = std::string("--stats: '") + value +
                         "' is not summary; give --stats for every frame or --stats=summary";
                return PARSED::USAGE_ERROR;
            }
            options->stats = true;
            // A bare --stats comes with a null value and sets this back to false, so after
            // --stats=summary it brings the lines per frame back.
            options->stats_summary_only = value != nullptr;
            break;
        case OPTION_PREVIEW:
            // The frame is -1 until a preview was parsed, and parse_preview() writes it only on
            // success, so 0 or more means an earlier --preview.
            if (options->preview_frame >= 0) {
                *error = "--preview: given twice; varnel writes one preview a run";
                return PARSED::USAGE_ERROR;
            }
            if (!parse_preview(value, &options->preview_frame, &options->preview_path, error))
                return PARSED::USAGE_ERROR;
            break;
        case OPTION_HELP:
            // Ends the parse at once: what follows on the command line is not looked at, though an
            // error before it has already been reported.
            return PARSED::HELP;
        case OPTION_VERSION:
            return PARSED::VERSION;
    }
    return PARSED::SESSION;
}

// The getopt_long tables built from OPTION_TABLE.
std::vector<option> long_options() {
    std::vector<option> table;
    for (const OPTION_ENTRY& entry : OPTION_TABLE)
        table.push_back({entry.name,
                         entry.value_optional ? optional_argument
                         : entry.value_name   ? required_argument
                                              : no_argument,
                         nullptr, entry.id});
    // getopt_long finds the end of the table by an entry of zeros.
    table.push_back({});
    return table;
}

std::string short_options() {
    // With the present table the result is ":fqhV".
    std::string letters = ":";  // report a missing value as ':'
    for (const OPTION_ENTRY& entry : OPTION_TABLE) {
        if (entry.id >= 256) continue;
        letters += char(entry.id);
        if (entry.value_name) letters += ':';
    }
    return letters;
}

PARSED parse_option_list(int argc, char** argv, PARSE_STATE* state, std::string* error) {
    const std::vector<option> table = long_options();
    const std::string letters = short_options();
    // Keeps getopt from printing messages of its own; the ones below take their place.
    opterr = 0;
    for (int id; (id = getopt_long(argc, argv, letters.c_str(), table.data(), nullptr)) != -1;) {
        const OPTION_ENTRY* entry = find_option(id);
        if (id == ':') {
            *error = std::string("option '") + argv[optind - 1] + "' needs a value";
            return PARSED::USAGE_ERROR;
        }
        // A switch given a value, as in --quiet=1, comes back as '?' with the switch's id in
        // optopt. This has to come before the test for a null entry, which would call the switch
        // unknown.
        if (id == '?' && optopt != 0 && find_option(optopt)) {
            *error = std::string("option '") + argv[optind - 1] + "' takes no value";
            return PARSED::USAGE_ERROR;
        }
        if (!entry) {
            // An unknown letter is named from optopt, because in a cluster such as -xq optind has
            // not yet moved past the word. An unknown long option has no letter and is quoted from
            // argv.
            const std::string given =
                optopt > 0 && optopt < 256 ? std::string("-") + char(optopt) : argv[optind - 1];
            *error = "unknown option '" + given + "' (see --help)";
            return PARSED::USAGE_ERROR;
        }
        const PARSED parsed = apply_option(*entry, optarg, state, error);
        if (parsed != PARSED::SESSION) return parsed;
    }
    return PARSED::SESSION;
}

// Whether `fd` is one end of a pipe (or of a socket, which some shells use
// for pipes).
bool is_pipe(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// Names missing between two programs mean `varnel - -` was meant; without the
// hint the next program's own complaint about a stream it could not read is
// what the user sees last.
std::string missing_paths_error(int paths) {
    std::string error = "expected INPUT and OUTPUT";
    // With three paths or more the names are not missing, so the hint would mislead.
    if (paths < 2 && (is_pipe(STDIN_FILENO) || is_pipe(STDOUT_FILENO)))
        error += "; in a pipe, use: varnel - -";
    return error + " (see --help)";
}

}  // namespace

// The environment's number does not pass through parse_number(), so the limit of --threads is
// applied here.
int default_threads(const char* setting, unsigned cores) {
    return std::min(varnel::thread_count(setting, cores), THREADS.maximum);
}

PARSED parse_options(int argc, char** argv, CLI_OPTIONS* options, std::string* error) {
    PARSE_STATE state = {options, {}};
    // Defaults go in first, so the options overwrite just the settings they name.
    for (int setting = 0; setting < varnel::SETTING_COUNT; ++setting)
        state.setting_numbers[setting] = SETTING_TABLE[setting].default_value;
    const PARSED parsed = parse_option_list(argc, argv, &state, error);
    // Returns before the paths are counted, so that "varnel --help" works without any.
    if (parsed != PARSED::SESSION) return parsed;
    options->settings = varnel::settings_from_numbers(state.setting_numbers);
    // 0 can only mean that --threads was not given, as its smallest value is 1.
    if (options->threads == 0) options->threads = threads_by_default();
    if (argc - optind != 2) {
        *error = missing_paths_error(argc - optind);
        return PARSED::USAGE_ERROR;
    }
    // Points into argv, which must outlive `options`.
    options->input = argv[optind];
    options->output = argv[optind + 1];
    return PARSED::SESSION;
}

bool parse_preview(const char* text, int64_t* frame, std::string* path, std::string* error) {
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(text, &end, 10);
    // The test for a digit refuses the blanks and signs strtoll() would take, and an empty text as
    // well. end[1] is read only once *end is known to be ':'. "12:a:b.png" gives frame 12 and the
    // path "a:b.png", as only the first colon counts.
    if (!std::isdigit(static_cast<unsigned char>(*text)) || *end != ':' || end[1] == '\0' ||
        number < 0 || errno == ERANGE) {
        *error = std::string("--preview: '") + text + "' is not N:FILE";
        return false;
    }
    if (std::string_view(end + 1) == "-") {
        *error = "--preview: the picture cannot go to standard output (-)";
        return false;
    }
    *frame = number;
    *path = end + 1;
    return true;
}

std::string help_text() {
    std::string text = HELP_INTRODUCTION;
    for (const OPTION_ENTRY& entry : OPTION_TABLE) {
        // "-f," and one space fill the same four columns as four spaces do, so the long names line
        // up.
        const std::string letter = entry.id < 256 ? std::string("-") + char(entry.id) + "," : "";
        const std::string flag = std::string("--") + entry.name + value_shown(entry);
        text +=
            wrapped("  " + letter + std::string(4 - letter.size(), ' ') + flag, option_help(entry));
    }
    return text;
}

}  // namespace varnel::cli
