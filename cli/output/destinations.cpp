/*
 * Decides whether the output and the preview may be written where the user asked. Names are judged
 * by extension alone; the other checks compare the status of open files, which session_files()
 * gathers in a fixed order: input, output, standard error, standard input, standard output.
 * check_destinations() and check_replacing() index into that order, so it must not change without
 * them.
 */
#include "cli/output/destinations.h"

#include <unistd.h>

#include <cctype>
#include <string_view>
#include <utility>

namespace varnel::cli {

namespace {

// Lower case and without the dot, as extension_of() returns them.
constexpr std::string_view OTHER_FORMATS[] = {
    "3gp",  "avi", "bmp", "flv", "gif", "jpeg", "jpg", "m2ts", "m4v", "mkv",  "mov",  "mp4",
    "mpeg", "mpg", "mts", "mxf", "ogv", "png",  "tif", "tiff", "ts",  "webm", "webp", "wmv",
};

// The extension of the file's own name, in lower case; empty when it has none.
std::string extension_of(std::string_view path) {
    const size_t dot = path.rfind('.');
    // A slash after the last dot means the dot belongs to a directory: "clips.mp4/out" has no
    // extension.
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return "";
    std::string extension(path.substr(dot + 1));
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

bool named_for_another_format(std::string_view path) {
    const std::string extension = extension_of(path);
    for (std::string_view other : OTHER_FORMATS)
        if (extension == other) return true;
    return false;
}

SESSION_FILE file_of(int fd, const char* what) {
    SESSION_FILE file = {false, {}, what};
    // When fstat() fails, as on a closed descriptor, `open` is false and the status must not be
    // used.
    file.open = fstat(fd, &file.status) == 0;
    return file;
}

}  // namespace

SESSION_FILES session_files(FILE* in, const OUTPUT_FILE& out) {
    SESSION_FILE standard_error = file_of(STDERR_FILENO, "standard error");
    // Only a regular file counts, so a terminal that standard error shares with the input is no
    // clash.
    standard_error.open = standard_error.open && S_ISREG(standard_error.status.st_mode);
    return {file_of(fileno(in), "the input"), file_of(out.fd, "the output"), standard_error,
            file_of(STDIN_FILENO, "standard input"), file_of(STDOUT_FILENO, "standard output")};
}

const SESSION_FILE* session_file_of(const SESSION_FILES& files, const struct stat& status) {
    // The first match wins, so input read from standard input is called "the input".
    for (const SESSION_FILE& file : files)
        if (file.open && same_file(status, file.status)) return &file;
    return nullptr;
}

bool check_output_name(const char* path, std::string* error) {
    if (!named_for_another_format(path)) return true;
    *error = std::string("'") + path +
             "' is named for another format than the YUV4MPEG2 varnel writes; let ffmpeg "
             "make it: varnel IN - | ffmpeg -f yuv4mpegpipe -i - " +
             path;
    return false;
}

bool check_preview_name(const char* path, std::string* error) {
    const std::string extension = extension_of(path);
    if (extension.empty() || extension == "png") return true;
    *error = std::string("--preview: the picture is a PNG; name it FILE.png, not '") + path + "'";
    return false;
}

bool check_destinations(const OUTPUT_FILE& out, const SESSION_FILES& files,
                        const char* preview_path, std::string* error) {
    if (isatty(out.fd)) {
        *error =
            "refusing to write video to a terminal; give an OUTPUT file or redirect standard "
            "output";
        return false;
    }
    // The video must not go into its input, nor the lines of --stats and the
    // errors into either: they would be read as frames or mixed with them.
    for (const auto& [a, b] : {std::pair{&files[0], &files[1]}, std::pair{&files[0], &files[2]},
                               std::pair{&files[1], &files[2]}}) {
        // Standard input and output are left out of these pairs, since with "varnel - -" they are
        // the input and the output themselves.
        if (a->open && b->open && same_file(a->status, b->status)) {
            *error = std::string(a->what) + " and " + b->what + " are the same file";
            return false;
        }
    }
    struct stat preview;
    // A path that stat() cannot find has nothing to overwrite. stat() follows symbolic links, so a
    // link is judged by the file it leads to.
    if (!preview_path || stat(preview_path, &preview) != 0) return true;
    if (const SESSION_FILE* file = session_file_of(files, preview)) {
        *error = std::string("the preview '") + preview_path + "' would overwrite " + file->what;
        return false;
    }
    return true;
}

bool check_replacing(const OUTPUT_FILE& out, const SESSION_FILES& files, const char* path,
                     bool force, std::string* error) {
    const SESSION_FILE& output = files[1];
    // The size is the one session_files() saw, so the output must not be truncated before that
    // call, or a full file would pass as empty.
    if (force || !out.opened_here || !output.open || !S_ISREG(output.status.st_mode) ||
        output.status.st_size == 0)
        return true;
    *error = std::string(path) + " exists; --force to replace it";
    return false;
}

}  // namespace varnel::cli
