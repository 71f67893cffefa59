// The progress line, drawn on a terminal alone.
//
// The progress line on standard error: frames done, frames per second and,
// for a regular input file, the share done and the time left. It is drawn
// only on a terminal, so nothing of it reaches a pipe or a log.
#pragma once

#include <cstdint>
#include <string>

namespace varnel::cli {

struct PROGRESS {
    int fd;             // -1: the line is not shown
    int64_t frames;     // expected in the stream; 0 when unknown
    double started;     // seconds on the steady clock
    double drawn;       // when the line was last drawn
    bool line_showing;  // the line is on the terminal now
};

// Whether the line is shown on `fd`: only on a terminal, and not with --quiet.
bool progress_wanted(int fd, bool quiet);

// How many frames a stream read from `fd` holds, from the file's size, when it
// is a regular file; 0 when that cannot be known (a pipe, a terminal). Frame
// headers are taken to be the bare "FRAME\n".
int64_t frames_in_file(int fd, int64_t stream_header_bytes, int64_t frame_bytes);

PROGRESS start_progress(int fd, bool quiet, int64_t frames);

// Redraws the line, at most a few times a second.
void update_progress(PROGRESS* progress, int64_t frames_done);

// Takes the line off the terminal so that other text can be written; the next
// update draws it again.
void clear_progress(PROGRESS* progress);

// Draws the final figures and ends the line.
void finish_progress(PROGRESS* progress, int64_t frames_done);

// The text of the line after `seconds` of work.
std::string progress_text(int64_t frames_done, double seconds, int64_t frames);

}  // namespace varnel::cli
