// Where varnel refuses to write: video into a file named for another format,
// onto a terminal or back into its own input, its messages into the video it
// reads or writes, and the preview over any of the files the video comes
// from or goes to or the messages go to.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "cli/output_file.h"

// One file by device and inode, whatever its names. Devices such as /dev/null
// are shared harmlessly.
bool same_file(const struct stat& a, const struct stat& b);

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
// or the output, or the preview at `preview_path` (null for none) over the
// input, the output, standard error, standard input or standard output.
bool check_destinations(FILE* in, const OUTPUT_FILE& out, const char* preview_path,
                        std::string* error);
