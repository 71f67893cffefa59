#include "cli/signals/stop_signals.h"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <csignal>

namespace varnel::cli {

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

// Set by the handler, read by any thread.
std::atomic<int> requested = 0;
static_assert(std::atomic<int>::is_always_lock_free, "safe to set in a signal handler");

// The handler may not allocate: the path is kept in a buffer of its own.
std::array<char, PATH_MAX> unfinished_path;
std::atomic<bool> unfinished = false;
static_assert(std::atomic<bool>::is_always_lock_free, "safe to read in a signal handler");

// The first asks to stop; a second ends varnel at once.
void request_stop(int signal) {
    if (requested.exchange(signal) == 0) return;
    if (unfinished) unlink(unfinished_path.data());
    die_of_signal(signal);
}

}  // namespace

void catch_stop_signals() {
    for (int signal : STOP_SIGNALS) {
        struct sigaction before;
        if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
        // No SA_RESTART: a read or open waiting on a pipe returns EINTR. No
        // SA_RESETHAND: the handler ends varnel itself at a second signal.
        struct sigaction action = {};
        action.sa_handler = request_stop;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

int stop_signal() {
    return requested;
}

void start_deaf_to_stop_signals(const std::function<void()>& start) {
    sigset_t stop, before;
    sigemptyset(&stop);
    // Not SIGXFSZ: the file size limit sends it to the thread whose write
    // exceeds it.
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stop, signal);
    pthread_sigmask(SIG_BLOCK, &stop, &before);
    start();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void note_unfinished_file(const std::string& path) {
    // Longer paths cannot be opened in the first place.
    if (path.size() >= unfinished_path.size()) return;
    unfinished = false;
    path.copy(unfinished_path.data(), path.size());
    unfinished_path[path.size()] = '\0';
    unfinished = true;
}

void forget_unfinished_file() {
    unfinished = false;
}

// Called from the handler too: only calls safe in one.
void die_of_signal(int signal) {
    struct sigaction by_default = {};
    by_default.sa_handler = SIG_DFL;
    sigemptyset(&by_default.sa_mask);
    sigaction(signal, &by_default, nullptr);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(signal);
    _exit(128 + signal);  // only if the signal could not end the process
}

}  // namespace varnel::cli
