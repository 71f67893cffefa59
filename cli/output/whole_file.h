// The whole-file writer: a file put at its name only once it is whole.
//
// A file written whole or not at all, and never through what stands at its
// name by the time it is written: the bytes go into a new file of the session's
// own in the same folder, which is renamed over the name once it is written,
// flushed and closed. Whatever stands at the name then, a file or a symbolic
// link, is replaced rather than followed, and a write that fails leaves
// nothing behind. A device or a pipe that stood at the name when the session
// started (/dev/null, /dev/fd/3, a FIFO) takes the bytes itself instead: its
// name is not varnel's to replace.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>

#include "cli/output/destinations.h"

namespace varnel::cli {

// Where a whole file goes, as the session found it at its start.
struct WHOLE_FILE_PLACE {
    std::string path;
    SESSION_FILES spared;  // never replaced: a hard link to one of them is that file
    bool into_device;      // a device or a pipe stood at the name, links followed
    struct stat device;
};

WHOLE_FILE_PLACE whole_file_place(std::string path, const SESSION_FILES& spared);

// Writes `bytes` to the place. The name is looked at again just
// before the file is put there: one of the files spared standing there is
// refused ("the preview 'p.png' would overwrite the input"), and so is a
// device or a pipe that is no longer the one the session started with. `what`
// names the file in the messages ("the preview").
bool write_whole_file(const WHOLE_FILE_PLACE& place, const char* what,
                      std::span<const uint8_t> bytes, std::string* error);

}  // namespace varnel::cli
