/*
 * Does the work that accompanies each filtered frame: statistics lines, the progress line, the
 * preview and the warnings on standard error. start_watching() builds the state, frame_watcher()
 * wraps it in a hook that handles one frame per call, and finish_watching() closes the progress
 * line and decides whether what was asked for came out. Totals, flags and sample counts gather in
 * the one WATCH_STATE between those calls.
 */
#include "cli/watch.h"

#include "cli/preview.h"

namespace {

// A line on standard error, where the progress line was; false when it
// could not be written.
bool print_line(WATCH_STATE* state, const std::string& line) {
    clear_progress(&state->progress);
    return std::fprintf(stderr, "%s\n", line.c_str()) >= 0;
}

// A failed write does not stop the filtering; it is only remembered, and finish_watching() turns
// it into an error once the frames are done.
void print_stats_line(WATCH_STATE* state, const std::string& line) {
    if (!print_line(state, line)) state->stats_lost = true;
}

// Once a run: the frames from here on are filtered without the hold.
void tell_time_axis_lost(WATCH_STATE* state, const Y4M_STREAM& stream) {
    if (state->told_time_axis_lost) return;
    print_line(state, "varnel: not enough memory for the time axis at " +
                          std::to_string(stream.width) + "x" + std::to_string(stream.height) +
                          "; filtering without it");
    state->told_time_axis_lost = true;
}

bool watch_frame(WATCH_STATE* state, const FRAME_DONE& done, std::string* error) {
    const WATCH_OPTIONS& options = state->options;
    if (done.stats.time_axis_lost) tell_time_axis_lost(state, *done.stream);
    state->samples_above_depth += done.samples_above_depth;
    if (options.stats) {
        // Widened before the multiplication, so the product is not formed in int.
        const int64_t pixels = int64_t(done.stream->width) * done.stream->height;
        add_frame_stats(&state->totals, done.stats, pixels);
        print_stats_line(state,
                         frame_stats_line(done.frame, done.stats, pixels, options.time_axis));
    }
    if (done.frame == options.preview_frame) {
        if (!write_preview(sample_frame(done.planes_in, *done.stream),
                           sample_frame(done.planes_out, *done.stream),
                           options.preview_path.c_str(), error)) {
            *error = "cannot write the preview '" + options.preview_path + "': " + *error;
            return false;
        }
        // Set only after a successful write; finish_watching() takes an unset flag to mean that
        // the stream ended before the frame asked for.
        state->preview_written = true;
    }
    // The frame's number counts from 0, so after frame 0 one frame is done.
    update_progress(&state->progress, done.frame + 1);
    return true;
}

}  // namespace

WATCH_STATE start_watching(const WATCH_OPTIONS& options, FILE* in, const Y4M_STREAM& stream) {
    const int64_t frames =
        frames_in_file(fileno(in), int64_t(stream.header.size()), int64_t(stream.frame_bytes));
    // Given by position: the values must stay in the order of WATCH_STATE's fields.
    return {options,
            start_progress(fileno(stderr), options.quiet, frames),
            EMPTY_STREAM_STATS,
            false,
            false,
            false,
            stream.layout.depth,
            0};
}

// The hook keeps the pointer, not a copy, so the state must outlive it and stay where it is.
FRAME_HOOK frame_watcher(WATCH_STATE* state) {
    return [state](const FRAME_DONE& done, std::string* error) {
        return watch_frame(state, done, error);
    };
}

bool finish_watching(WATCH_STATE* state, int64_t frames, std::string* error) {
    finish_progress(&state->progress, frames);
    // Written before stats_lost is tested below, so that losing this last line counts too.
    if (state->options.stats)
        print_stats_line(state, stream_stats_line(state->totals, state->options.time_axis));
    if (state->samples_above_depth > 0) {
        // The largest code of the depth: 10 bits give (1 << 10) - 1 = 1023.
        const std::string top = std::to_string((1 << state->depth) - 1);
        print_line(state, "varnel: warning: " + std::to_string(state->samples_above_depth) +
                              " samples lay above " + top + ", the largest " +
                              std::to_string(state->depth) + "-bit code, and were taken as " + top);
    }
    if (state->options.preview_frame >= 0 && !state->preview_written) {
        *error = "no preview: the stream has no frame " +
                 std::to_string(state->options.preview_frame) + " (frames are numbered from 0)";
        return false;
    }
    if (state->stats_lost) {
        *error = "cannot write the lines of --stats to standard error";
        return false;
    }
    return true;
}
