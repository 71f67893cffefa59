// Masks of the pixels taking part cover areas, so the kernels for whole
// frames serve them run by run.
#pragma once

#include <cstdint>

namespace varnel {

// Calls on_run(begin, end) for each run of positions below n where
// `inside(i)` holds, and on_other(i) for each position where it does not.
template <class INSIDE, class ON_RUN, class ON_OTHER>
void for_each_run(int32_t n, INSIDE inside, ON_RUN on_run, ON_OTHER on_other) {
    for (int32_t i = 0; i < n;) {
        int32_t end = i;
        while (end < n && inside(end))
            ++end;
        if (end > i) {
            on_run(i, end);
            i = end;
        } else {
            on_other(i++);
        }
    }
}

}  // namespace varnel
