// The video's output file, written so that a session cut short keeps whole frames.
//
// Where the video goes: a file varnel opens, or standard output as the shell
// hands it over. Frames are written straight to the descriptor, so that what
// has reached the file is known: when a session ends early, a regular file is cut
// back to the end of its last whole frame, never below where varnel's output
// began, and a file varnel made itself can be removed again. What went into a
// pipe cannot be taken back.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace varnel::cli {

struct OUTPUT_FILE {
    int fd = -1;
    std::string name;          // for messages: "'clip.y4m'" or "standard output"
    std::string created_path;  // the file varnel made and may remove; empty otherwise
    bool opened_here = false;  // varnel opened it, and empties it when the session starts
    bool regular = false;
    int64_t floor = 0;    // never cut below: where varnel began, or the file's size then
    int64_t written = 0;  // the offset past everything written
    int64_t whole = 0;    // the offset past the last whole piece
};

// One file by device and inode, whatever its names. Devices such as /dev/null
// are shared harmlessly.
bool same_file(const struct stat& a, const struct stat& b);

// An open descriptor as the output, as standard output is.
OUTPUT_FILE output_on(int fd, std::string name);

// Standard output for "-", else the file at `path`, opened for writing but not
// yet emptied, so that a check that refuses it loses nothing.
bool open_output(const char* path, OUTPUT_FILE* out, std::string* error);

// Empties a regular file varnel opened, and notes where its output begins.
// Returns 0 or the errno value.
int start_output(OUTPUT_FILE* out);

// Writes all the bytes, or returns the errno value of the write that failed.
int write_output(OUTPUT_FILE* out, const void* data, size_t bytes);

// What has been written so far is whole: a session cut short keeps it.
void mark_whole(OUTPUT_FILE* out);

// Takes back what was written after the last whole piece, where it can be;
// false when a regular file could not be cut.
bool cut_back_output(const OUTPUT_FILE& out);

// Removes the file varnel made, if it is still the one at its path.
void remove_output(OUTPUT_FILE* out);

// Closes a file varnel opened: 0, or the errno value of a failed close.
int close_output(OUTPUT_FILE* out);

// "cannot write 'clip.y4m': No space left on device"
std::string output_error(const OUTPUT_FILE& out, int error);

}  // namespace varnel::cli
