#include "cli/stop_signals.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

// Set by the handler, read by any thread.
std::atomic<int> requested = 0;
static_assert(std::atomic<int>::is_always_lock_free, "safe to set in a signal handler");

void request_stop(int signal) {
    requested = signal;
}

}  // namespace

void catch_stop_signals() {
    for (int signal : STOP_SIGNALS) {
        struct sigaction before;
        if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = request_stop;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: a read or open waiting on a pipe returns EINTR.
        action.sa_flags = SA_RESETHAND;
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

void die_of_signal(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(signal);
    _exit(128 + signal);  // only if the signal could not end the process
}
