#include "cli/watch.h"

#include "cli/preview.h"

namespace {

void print_stats_line(WATCH_STATE* state, const std::string& line) {
    clear_progress(&state->progress);
    if (std::fprintf(stderr, "%s\n", line.c_str()) < 0) state->stats_lost = true;
}

bool watch_frame(WATCH_STATE* state, const FRAME_DONE& done, std::string* error) {
    const WATCH_OPTIONS& options = state->options;
    if (options.stats) {
        const int64_t pixels = int64_t(done.stream->width) * done.stream->height;
        const WRITTEN_VALUES written = written_values(done.planes_out, *done.stream);
        add_frame_stats(&state->totals, done.stats, written, pixels);
        if (!options.stats_summary_only)
            print_stats_line(state, frame_stats_line(done.frame, done.stats, written, pixels,
                                                     options.time_axis));
    }
    if (done.frame == options.preview_frame) {
        if (!write_preview(sample_frame(done.planes_in, *done.stream),
                           sample_frame(done.planes_out, *done.stream),
                           options.preview_path.c_str(), error)) {
            *error = "cannot write the preview '" + options.preview_path + "': " + *error;
            return false;
        }
        state->preview_written = true;
    }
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
    if (preview_frame < 0 || frames == 0 || preview_frame < frames) return true;
    *error = "no preview: the input holds " + std::to_string(frames) +
             " frames, so it has no frame " + std::to_string(preview_frame) +
             " (frames are numbered from 0)";
    return false;
}

WATCH_STATE start_watching(const WATCH_OPTIONS& options, FILE* in, const Y4M_STREAM& stream) {
    return {options, start_progress(fileno(stderr), options.quiet, frames_in_input(in, stream)),
            EMPTY_STREAM_STATS, false, false};
}

FRAME_HOOK frame_watcher(WATCH_STATE* state) {
    return [state](const FRAME_DONE& done, std::string* error) {
        return watch_frame(state, done, error);
    };
}

bool finish_watching(WATCH_STATE* state, int64_t frames, std::string* error) {
    finish_progress(&state->progress, frames);
    if (state->options.stats)
        print_stats_line(state, stream_stats_line(state->totals, state->options.time_axis));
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
