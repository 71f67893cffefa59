/*
 * Follows a session frame by frame: gathers figures, prints lines on standard error, draws the
 * preview and moves the progress line. start_watching() builds the state, frame_watcher() wraps it
 * in a hook that runs watch_frame() for each frame, and finish_watching() prints the closing lines
 * and turns what was noted on the way into a result. The state carries everything between these
 * calls. Messages go through print_line(), which first takes the progress line away.
 */
#include "cli/watch/watch.h"

#include "cli/watch/preview.h"

namespace varnel::cli {

namespace {

// A line on standard error, where the progress line was; false when it
// could not be written.
bool print_line(WATCH_STATE* state, const std::string& line) {
    clear_progress(&state->progress);
    return std::fprintf(stderr, "%s\n", line.c_str()) >= 0;
}

// A failed write is only noted here, so filtering goes on; finish_watching() turns the note into a
// failure.
void print_stats_line(WATCH_STATE* state, const std::string& line) {
    if (!print_line(state, line)) state->stats_lost = true;
}

// Once a session: the frames from here on are filtered without the hold.
void tell_time_axis_lost(WATCH_STATE* state, const Y4M_STREAM& stream) {
    if (state->told_time_axis_lost) return;
    print_line(state, "varnel: not enough memory for the time axis at " +
                          std::to_string(stream.width) + "x" + std::to_string(stream.height) +
                          "; filtering without it");
    state->told_time_axis_lost = true;
}

// Keeps the frame before the preview's, and draws the preview from it and
// the preview's frame; no copy is made on any other frame.
bool watch_preview(WATCH_STATE* state, const FRAME_DONE& done, std::string* error) {
    const WATCH_OPTIONS& options = state->options;
    const Y4M_STREAM& stream = *done.stream;
    // With preview frame 5, frame 4 is copied here. For preview frame 0 no frame matches, so the
    // copies stay empty.
    if (done.frame + 1 == options.preview_frame) {
        state->previous_in.assign(done.planes_in, done.planes_in + stream.frame_bytes);
        state->previous_out.assign(done.planes_out, done.planes_out + stream.frame_bytes);
        return true;
    }
    if (done.frame != options.preview_frame) return true;
    // Without an earlier frame, the preview's own frame stands in for it.
    const bool has_previous = !state->previous_in.empty();
    const PREVIEW_FRAMES frames = {
        done.frame,
        sample_frame(done.planes_in, stream),
        sample_frame(done.planes_out, stream),
        has_previous,
        sample_frame(has_previous ? state->previous_in.data() : done.planes_in, stream),
        sample_frame(has_previous ? state->previous_out.data() : done.planes_out, stream)};
    const bool written = write_preview(frames, options.preview, error);
    // Assigning new vectors gives the memory back, which clear() need not do.
    state->previous_in = std::vector<uint8_t>();
    state->previous_out = std::vector<uint8_t>();
    state->preview_written = written;
    return written;
}

bool watch_frame(WATCH_STATE* state, const FRAME_DONE& done, std::string* error) {
    const WATCH_OPTIONS& options = state->options;
    if (done.stats.time_axis_lost) tell_time_axis_lost(state, *done.stream);
    state->samples_above_depth += done.samples_above_depth;
    if (options.stats) {
        // Widened before the multiplication, so that the product is formed in 64 bits.
        const int64_t pixels = int64_t(done.stream->width) * done.stream->height;
        const WRITTEN_VALUES written = written_values(done.planes_out, *done.stream);
        add_frame_stats(&state->totals, done.stats, written, pixels);
        if (!options.stats_summary_only)
            print_stats_line(state, frame_stats_line(done.frame, done.stats, written, pixels,
                                                     options.time_axis));
    }
    if (!watch_preview(state, done, error)) return false;
    // Frames are numbered from 0, so frame 9 makes 10 done. Coming last, this draws the line again
    // after any text printed above.
    update_progress(&state->progress, done.frame + 1);
    return true;
}

int64_t frames_in_input(FILE* in, const Y4M_STREAM& stream) {
    return frames_in_file(fileno(in), int64_t(stream.header.size()), int64_t(stream.frame_bytes));
}

}  // namespace

// The count takes every FRAME line to be bare; lines with parameters make
// frames longer, so the file holds at most that many and a frame past the
// count is surely missing.
bool check_preview_frame(int64_t preview_frame, FILE* in, const Y4M_STREAM& stream,
                         std::string* error) {
    const int64_t frames = frames_in_input(in, stream);
    // A count of 0 means the length is unknown or no whole frame fits, and the check lets it pass.
    // With 120 frames, 119 passes and 120 is refused.
    if (preview_frame < 0 || frames == 0 || preview_frame < frames) return true;
    *error = "no preview: the input holds " + std::to_string(frames) +
             " frames, so it has no frame " + std::to_string(preview_frame) +
             " (frames are numbered from 0)";
    return false;
}

WATCH_STATE start_watching(const WATCH_OPTIONS& options, FILE* in, const Y4M_STREAM& stream) {
    // The values follow the order of WATCH_STATE's fields; the three flags in a row would swap
    // silently if the fields moved.
    return {options,
            start_progress(fileno(stderr), options.quiet, frames_in_input(in, stream)),
            EMPTY_STREAM_STATS,
            false,
            false,
            false,
            stream.layout.depth,
            0,
            {},
            {}};
}

FRAME_HOOK frame_watcher(WATCH_STATE* state) {
    return [state](const FRAME_DONE& done, std::string* error) {
        return watch_frame(state, done, error);
    };
}

bool finish_watching(WATCH_STATE* state, int64_t frames, bool ends_in_error, std::string* error) {
    // The progress line ends first, so that the lines below start on a fresh row. The summary is
    // printed before stats_lost is read, so losing it counts too.
    finish_progress(&state->progress, frames);
    if (state->options.stats)
        print_stats_line(state, stream_stats_line(state->totals, state->options.time_axis));
    if (state->samples_above_depth > 0 && !ends_in_error) {
        // For a depth of 10 this is 1024 - 1 = 1023.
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

}  // namespace varnel::cli
