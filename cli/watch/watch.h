// The watch over a session: what is done with each frame once it is written.
//
// What watches the frames go by: the progress line, --stats and --preview,
// hung on filter_stream()'s hook, and what the session had to do with its frames:
// the note, once, that the time axis's history could not be had, and the
// warning of samples taken down to their depth's range.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/input/y4m.h"
#include "cli/output/whole_file.h"
#include "cli/session/filter_stream.h"
#include "cli/watch/progress.h"
#include "cli/watch/stats.h"

namespace varnel::cli {

struct WATCH_OPTIONS {
    bool quiet;
    bool stats;
    bool stats_summary_only;
    bool time_axis;
    int64_t preview_frame;  // -1: no preview
    WHOLE_FILE_PLACE preview;
};

struct WATCH_STATE {
    WATCH_OPTIONS options;
    PROGRESS progress;
    STREAM_STATS totals;
    bool preview_written;
    bool stats_lost;           // a line of --stats could not be written
    bool told_time_axis_lost;  // that the history could not be had, once
    int depth;                 // the stream's bits per sample
    int64_t samples_above_depth;
    // The frame before the preview's, as read and as written, kept from it
    // until the preview is drawn, for the maps of change.
    std::vector<uint8_t> previous_in, previous_out;
};

// False, saying why in `error`, when `in` is a regular file too short to
// hold the preview's frame; checked before the first frame is written. A
// pipe's length is known only at its end, where finish_watching() tells.
bool check_preview_frame(int64_t preview_frame, FILE* in, const Y4M_STREAM& stream,
                         std::string* error);

// Starts the progress line; `in` is the stream being read, just past its header.
WATCH_STATE start_watching(const WATCH_OPTIONS& options, FILE* in, const Y4M_STREAM& stream);

// The hook for filter_stream(); `state` must outlive the session.
FRAME_HOOK frame_watcher(WATCH_STATE* state);

// Ends the progress line and prints the summary of --stats and a warning,
// once, of samples above the stream's depth; not the warning for a session that
// `ends_in_error` (a stream refused part way, a failed write), whose one line
// is then all it tells. False, saying why in `error`, when the preview's
// frame never came or --stats' lines could not all be written.
bool finish_watching(WATCH_STATE* state, int64_t frames, bool ends_in_error, std::string* error);

}  // namespace varnel::cli
