// The signals that ask varnel to stop, and how it takes them.
//
// Ctrl-C (SIGINT), SIGTERM, SIGHUP and an exceeded file size limit (SIGXFSZ)
// ask varnel to stop once the frame in hand is written; a second one ends it
// at once. A blocked read or open returns, so that a stalled input cannot keep
// varnel from stopping. Signals ignored when varnel starts (nohup, trap '')
// stay ignored.
#pragma once

#include <functional>
#include <string>

namespace varnel::cli {

void catch_stop_signals();

// The signal that asked to stop, or 0.
int stop_signal();

// Calls `start`, which starts threads, with SIGINT, SIGTERM and SIGHUP
// blocked, so that those threads never take them: they go to the calling
// thread, whose blocked read of the input they must interrupt.
void start_deaf_to_stop_signals(const std::function<void()>& start);

// While a file of varnel's own stands half written at `path`, a signal that
// ends varnel at once removes it first. One such file at a time; forgotten
// once it is whole or removed.
void note_unfinished_file(const std::string& path);
void forget_unfinished_file();

// Ends varnel by `signal` itself, as if it had never been caught, so that the
// caller sees why it stopped.
[[noreturn]] void die_of_signal(int signal);

}  // namespace varnel::cli
