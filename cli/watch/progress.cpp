/*
 * Keeps one terminal line up to date by overwriting it in place. start_progress() decides once
 * whether the line is shown and stores the descriptor or -1, which the later calls test before
 * they touch the terminal. Each draw records its time and that the line is showing;
 * update_progress() reads both to limit redraws, and clear_progress() resets the flag so that the
 * next update draws at once.
 */
#include "cli/watch/progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace varnel::cli {

namespace {

constexpr double REDRAW_SECONDS = 0.2;
constexpr int64_t BARE_FRAME_HEADER = 6;  // "FRAME\n"

double now() {
    using seconds = std::chrono::duration<double>;
    return seconds(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void write_all(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n <= 0) return;  // a terminal that takes nothing: the line is a nicety
        p += n;
        left -= size_t(n);
    }
}

// Rounds to whole seconds before splitting, so the carry reaches the minutes: 59.6 becomes 1:00,
// and 3725 becomes 1:02:05.
std::string duration_text(double seconds) {
    const long s = long(seconds + 0.5);
    char text[32];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    }
    return text;
}

void draw(PROGRESS* progress, int64_t frames_done, double at) {
    // The carriage return goes back to the first column, and the closing escape erases what a
    // longer earlier line left behind.
    write_all(
        progress->fd,
        "\r" + progress_text(frames_done, at - progress->started, progress->frames) + "\033[K");
    progress->drawn = at;
    progress->line_showing = true;
}

}  // namespace

bool progress_wanted(int fd, bool quiet) {
    return !quiet && isatty(fd) == 1;
}

int64_t frames_in_file(int fd, int64_t stream_header_bytes, int64_t frame_bytes) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || frame_bytes <= 0) return 0;
    // The integer division below drops a frame cut short: with 100 frame bytes, a body of 250
    // gives 250 / 106 = 2.
    const int64_t body = int64_t(st.st_size) - stream_header_bytes;
    return body > 0 ? body / (BARE_FRAME_HEADER + frame_bytes) : 0;
}

PROGRESS start_progress(int fd, bool quiet, int64_t frames) {
    const double t = now();
    return {progress_wanted(fd, quiet) ? fd : -1, frames, t, t, false};
}

void update_progress(PROGRESS* progress, int64_t frames_done) {
    if (progress->fd < 0) return;
    const double t = now();
    if (progress->line_showing && t - progress->drawn < REDRAW_SECONDS) return;
    draw(progress, frames_done, t);
}

void clear_progress(PROGRESS* progress) {
    if (progress->fd < 0 || !progress->line_showing) return;
    write_all(progress->fd, "\r\033[K");
    progress->line_showing = false;
}

void finish_progress(PROGRESS* progress, int64_t frames_done) {
    if (progress->fd < 0) return;
    draw(progress, frames_done, now());
    write_all(progress->fd, "\n");
    progress->line_showing = false;
}

std::string progress_text(int64_t frames_done, double seconds, int64_t frames) {
    const double fps = seconds > 0 ? frames_done / seconds : 0.0;
    char text[128];
    int used = std::snprintf(text, sizeof text, "frame %lld", static_cast<long long>(frames_done));
    // Once more frames come than expected, the share and the time left are dropped. With 30 of 120
    // frames in 10 seconds the line reads frame 30/120 (25%), 3.0 fps, 0:30 left.
    if (frames > 0 && frames_done <= frames) {
        used += std::snprintf(text + used, sizeof text - used, "/%lld (%.0f%%)",
                              static_cast<long long>(frames), 100.0 * frames_done / frames);
    }
    used += std::snprintf(text + used, sizeof text - used, ", %.1f fps", fps);
    std::string line = text;
    if (frames > 0 && frames_done <= frames && fps > 0)
        line += ", " + duration_text((frames - frames_done) / fps) + " left";
    return line;
}

}  // namespace varnel::cli
