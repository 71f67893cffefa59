// The threads of the test's own process, for tests of what starts and ends
// worker threads.
#pragma once

#include <atomic>

// As the system lists them now.
int process_threads();

// Once the count is `expected`, or as it is after ten seconds: a joined
// thread may linger in the list for a moment after it has ended.
int process_threads_settled(int expected);

// Returns once `count`, which other threads add to, has grown by `more`: the
// threads that race a test's step have got on before it.
void wait_for_more(const std::atomic<int>& count, int more);
