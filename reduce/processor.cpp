/*
 * Asks the compiler's runtime for processor features, the AVX-512 test passing only if all four
 * are present.
 */
#include "reduce/processor.h"

namespace varnel {

#ifdef __SSE2__
bool cpu_has_avx2() {
    return __builtin_cpu_supports("avx2");
}

bool cpu_has_avx512() {
    return cpu_has_avx2() && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vnni");
}
#endif

}  // namespace varnel
