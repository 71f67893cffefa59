#include "cli/output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace varnel::cli {

namespace {

bool is_standard_output(const char* path) {
    return std::strcmp(path, "-") == 0;
}

// Made afresh, the file is varnel's to remove; an existing one is reused as
// it is until start_output() empties it. The second open creates the file a
// dangling symbolic link names, which is then not varnel's to remove.
int open_for_writing(const char* path, bool* created) {
    const int made = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    *created = made >= 0;
    if (made >= 0 || errno != EEXIST) return made;
    return open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
}

}  // namespace

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && !S_ISCHR(a.st_mode);
}

OUTPUT_FILE output_on(int fd, std::string name) {
    OUTPUT_FILE out;
    out.fd = fd;
    out.name = std::move(name);
    struct stat st;
    out.regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    return out;
}

bool open_output(const char* path, OUTPUT_FILE* out, std::string* error) {
    if (is_standard_output(path)) {
        *out = output_on(STDOUT_FILENO, "standard output");
        return true;
    }
    bool created = false;
    const int fd = open_for_writing(path, &created);
    if (fd < 0) {
        *error = std::string("cannot write '") + path + "': " + std::strerror(errno);
        return false;
    }
    *out = output_on(fd, std::string("'") + path + "'");
    out->opened_here = true;
    if (created) out->created_path = path;
    return true;
}

int start_output(OUTPUT_FILE* out) {
    if (!out->regular) return 0;
    struct stat st;
    if (fstat(out->fd, &st) != 0) return errno;
    // An empty file is not truncated: ext4 takes a file truncated to nothing
    // for one being replaced, and on close makes the caller wait for all that
    // was written to it to go to the disk.
    if (out->opened_here && st.st_size > 0) {
        if (ftruncate(out->fd, 0) != 0) return errno;
        st.st_size = 0;
    }
    // Appending (>>) writes at the end, wherever the offset stands.
    const int flags = fcntl(out->fd, F_GETFL);
    const off_t at = flags >= 0 && (flags & O_APPEND) ? st.st_size : lseek(out->fd, 0, SEEK_CUR);
    if (at < 0) return errno;
    out->written = out->whole = at;
    out->floor = std::max<int64_t>(at, st.st_size);
    return 0;
}

int write_output(OUTPUT_FILE* out, const void* data, size_t bytes) {
    const char* at = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t n = write(out->fd, at, bytes);
        if (n < 0) {
            if (errno == EINTR) continue;  // a signal asks to stop after this frame
            return errno;
        }
        at += n;
        bytes -= size_t(n);
        out->written += n;
    }
    return 0;
}

void mark_whole(OUTPUT_FILE* out) {
    out->whole = out->written;
}

bool cut_back_output(const OUTPUT_FILE& out) {
    const int64_t keep = std::max(out.whole, out.floor);
    return !out.regular || out.written <= keep || ftruncate(out.fd, keep) == 0;
}

void remove_output(OUTPUT_FILE* out) {
    if (out->created_path.empty()) return;
    struct stat ours, there;
    if (fstat(out->fd, &ours) == 0 && stat(out->created_path.c_str(), &there) == 0 &&
        same_file(ours, there))
        unlink(out->created_path.c_str());
    out->created_path.clear();
}

int close_output(OUTPUT_FILE* out) {
    if (!out->opened_here || out->fd < 0) return 0;
    const int closed = close(out->fd);
    out->fd = -1;
    return closed == 0 ? 0 : errno;
}

std::string output_error(const OUTPUT_FILE& out, int error) {
    return "cannot write " + out.name + ": " + std::strerror(error);
}

}  // namespace varnel::cli
