// A pseudo-terminal for tests of what is shown only on a terminal: whatever is
// written to `terminal` can be read back from `controller`.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

struct PSEUDO_TERMINAL {
    int controller = -1;
    int terminal = -1;
    std::string terminal_path;

    PSEUDO_TERMINAL() {
        controller = posix_openpt(O_RDWR | O_NOCTTY);
        if (controller < 0 || grantpt(controller) != 0 || unlockpt(controller) != 0) return;
        terminal_path = ptsname(controller);
        terminal = open(terminal_path.c_str(), O_RDWR | O_NOCTTY);
    }
    ~PSEUDO_TERMINAL() {
        if (terminal >= 0) close(terminal);
        if (controller >= 0) close(controller);
    }
    PSEUDO_TERMINAL(const PSEUDO_TERMINAL&) = delete;
    PSEUDO_TERMINAL& operator=(const PSEUDO_TERMINAL&) = delete;
};

// Whatever is waiting to be read on `fd`, without blocking.
inline std::string pending_text(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    return text;
}
