#include "cli/stop_signals.h"

#include <unistd.h>

#include <csignal>

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

volatile std::sig_atomic_t requested = 0;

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

void die_of_signal(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(signal);
    _exit(128 + signal);  // only if the signal could not end the process
}
