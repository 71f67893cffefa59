// varnel's command line: its options, their help, and what each one sets.
//
// The core's settings come from the numbers given through the one rule
// every front end's numbers go through, settings_from_numbers().
#pragma once

#include <cstdint>
#include <string>

#include "reduce/reduce.h"

namespace varnel::cli {

struct CLI_OPTIONS {
    varnel::REDUCE_SETTINGS settings = varnel::DEFAULT_SETTINGS;
    int threads = 0;  // 0 until parsed: --threads, else default_threads()
    bool quiet = false;
    bool stats = false;
    bool stats_summary_only = false;  // --stats=summary: the last line alone
    bool force = false;               // replace an OUTPUT file that holds data
    int64_t preview_frame = -1;       // none
    std::string preview_path;
    const char* input = nullptr;
    const char* output = nullptr;
};

enum class PARSED { SESSION, HELP, VERSION, USAGE_ERROR };

// The threads a session has when --threads is not given: as many as the
// modules' pools take from `setting` (the environment's VARNEL_THREADS) and
// the machine's `cores`, at most as many as --threads takes.
int default_threads(const char* setting, unsigned cores);

// Reads the options and the two paths into `options`, the threads from
// VARNEL_THREADS and the machine when --threads is not given; a USAGE_ERROR
// says why in `error`.
PARSED parse_options(int argc, char** argv, CLI_OPTIONS* options, std::string* error);

// Reads "N:FILE.png" into the preview's frame number and path; the picture
// never goes to standard output.
bool parse_preview(const char* text, int64_t* frame, std::string* path, std::string* error);

// --help: what varnel does, and every option with its range and default.
std::string help_text();

}  // namespace varnel::cli
