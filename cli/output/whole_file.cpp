#include "cli/output/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string_view>

#include "cli/output/output_file.h"
#include "cli/signals/stop_signals.h"

namespace varnel::cli {

namespace {

bool fault(const char* what, const WHOLE_FILE_PLACE& place, const std::string& reason,
           std::string* error) {
    *error = std::string("cannot write ") + what + " '" + place.path + "': " + reason;
    return false;
}

bool fault(const char* what, const WHOLE_FILE_PLACE& place, int errno_value, std::string* error) {
    return fault(what, place, std::strerror(errno_value), error);
}

bool refusal(const char* what, const WHOLE_FILE_PLACE& place, const SESSION_FILE& spared,
             std::string* error) {
    *error = std::string(what) + " '" + place.path + "' would overwrite " + spared.what;
    return false;
}

bool is_device_or_pipe(const struct stat& status) {
    return !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

bool same_inode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes all the bytes into `fd` and closes it: 0, or the errno value of
// what failed.
int write_and_close(int fd, std::span<const uint8_t> bytes) {
    OUTPUT_FILE file = output_on(fd, "");
    const int write_error = write_output(&file, bytes.data(), bytes.size());
    const int close_error = close(fd) == 0 ? 0 : errno;
    return write_error ? write_error : close_error;
}

// Makes ".NAME.XXXXXX" beside `path`, with six letters drawn at random until
// the name is new; its descriptor, or -1 with errno set.
int create_beside(std::string_view path, std::string* made) {
    constexpr std::string_view LETTERS =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const size_t name_at = path.rfind('/') + 1;  // npos + 1 is 0
    const std::string start =
        std::string(path.substr(0, name_at)) + "." + std::string(path.substr(name_at)) + ".";
    std::random_device random;
    std::uniform_int_distribution<size_t> letter(0, LETTERS.size() - 1);
    for (int tries = 0; tries < 100; ++tries) {
        *made = start;
        for (int i = 0; i < 6; ++i)
            *made += LETTERS[letter(random)];
        // O_EXCL: a file made here, never one or a link that stood there; the
        // mode any new file gets under the umask.
        const int fd = open(made->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Which of the files spared stands at the name itself: a symbolic link is a
// name of its own, which is replaced, but a hard link is the file.
const SESSION_FILE* spared_at(const WHOLE_FILE_PLACE& place) {
    struct stat there;
    return lstat(place.path.c_str(), &there) == 0 ? session_file_of(place.spared, there) : nullptr;
}

bool write_beside_and_rename(const WHOLE_FILE_PLACE& place, const char* what,
                             std::span<const uint8_t> bytes, std::string* error) {
    std::string beside;
    const int fd = create_beside(place.path, &beside);
    if (fd < 0) return fault(what, place, errno, error);
    note_unfinished_file(beside);
    int failure = write_and_close(fd, bytes);
    const SESSION_FILE* spared = failure ? nullptr : spared_at(place);
    if (!failure && !spared && rename(beside.c_str(), place.path.c_str()) != 0) failure = errno;
    if (failure || spared) unlink(beside.c_str());
    forget_unfinished_file();
    if (spared) return refusal(what, place, *spared, error);
    return !failure || fault(what, place, failure, error);
}

// The device or pipe the session started with, through the name as it stands:
// looked at before it is opened, so that another is not even opened, and
// after, so that none slips in between.
bool write_into_device(const WHOLE_FILE_PLACE& place, const char* what,
                       std::span<const uint8_t> bytes, std::string* error) {
    const std::string moved = "no longer the device or pipe it was when varnel started";
    struct stat there;
    if (stat(place.path.c_str(), &there) != 0) return fault(what, place, errno, error);
    if (!same_inode(there, place.device)) return fault(what, place, moved, error);
    const int fd = open(place.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fault(what, place, errno, error);
    if (fstat(fd, &there) != 0 || !same_inode(there, place.device)) {
        close(fd);
        return fault(what, place, moved, error);
    }
    const int failure = write_and_close(fd, bytes);
    return !failure || fault(what, place, failure, error);
}

}  // namespace

WHOLE_FILE_PLACE whole_file_place(std::string path, const SESSION_FILES& spared) {
    WHOLE_FILE_PLACE place = {std::move(path), spared, false, {}};
    place.into_device =
        stat(place.path.c_str(), &place.device) == 0 && is_device_or_pipe(place.device);
    return place;
}

bool write_whole_file(const WHOLE_FILE_PLACE& place, const char* what,
                      std::span<const uint8_t> bytes, std::string* error) {
    if (place.into_device) return write_into_device(place, what, bytes, error);
    return write_beside_and_rename(place, what, bytes, error);
}

}  // namespace varnel::cli
