#include "reduce/processor.h"

namespace varnel {

#ifdef __SSE2__
bool cpu_has_avx2() {
    return __builtin_cpu_supports("avx2");
}
#endif

}  // namespace varnel
