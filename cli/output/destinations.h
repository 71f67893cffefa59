// The checks of where a session may write, made before anything is written.
//
// Where varnel refuses to write: video into a file named for another format,
// onto a terminal, back into its own input or over a file that holds data
// unless told to replace it, its messages into the video it reads or writes,
// and the preview over any of the files the video comes from or goes to or
// the messages go to.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <string>

#include "cli/output/output_file.h"

namespace varnel::cli {

// A file the session reads or writes, as it was when the session started.
struct SESSION_FILE {
    bool open;
    struct stat status;
    const char* what;  // "the input", "standard error"
};

// The input, the output, standard error (only where it is a regular file: a
// pipe or a terminal may well be shared with standard output, to no harm),
// standard input and standard output, in that order.
using SESSION_FILES = std::array<SESSION_FILE, 5>;

SESSION_FILES session_files(FILE* in, const OUTPUT_FILE& out);

// Which of `files` the file of `status` is; null for none.
const SESSION_FILE* session_file_of(const SESSION_FILES& files, const struct stat& status);

// False, saying why in `error`, when the output's name has the extension of
// a container or a picture: such a file would hold YUV4MPEG2 under a false
// name.
bool check_output_name(const char* path, std::string* error);

// False, saying why in `error`, when the preview's name has an extension
// other than .png: varnel writes PNG only. A name without one, such as a
// device's, says nothing of the format.
bool check_preview_name(const char* path, std::string* error);

// False, saying why in `error`, when the video would go onto a terminal or
// into its input, standard error (where it is a regular file) into the input
// or the output, or the preview at `preview_path` (null for none) over any of
// `files`.
bool check_destinations(const OUTPUT_FILE& out, const SESSION_FILES& files,
                        const char* preview_path, std::string* error);

// False, saying why in `error`, when the output is a regular file varnel
// opened at `path` that already holds data and `force` does not ask to
// replace it: swapped names would otherwise overwrite the source. Standard
// output, pipes, devices and empty files are written as they are. Taken from
// the descriptor opened, so that what is refused is what would be emptied.
bool check_replacing(const OUTPUT_FILE& out, const SESSION_FILES& files, const char* path,
                     bool force, std::string* error);

}  // namespace varnel::cli
