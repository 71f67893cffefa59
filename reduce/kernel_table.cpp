#include "reduce/kernel_table.h"

#ifdef __SSE2__
#include <cpuid.h>
#endif

namespace varnel {

#ifdef __SSE2__
namespace {

// Not every compiler's __builtin_cpu_supports() knows F16C: its bit of the
// processor's own answer.
bool has_f16c() {
    unsigned eax, ebx, ecx, edx;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_F16C) != 0;
}

}  // namespace
#endif

const char* kernel_kind_name(KERNEL_KIND kind) {
    switch (kind) {
        case KERNEL_KIND::PLAIN:
            return "plain";
        case KERNEL_KIND::WORDS:
            return "words";
        case KERNEL_KIND::SSE2:
            return "sse2";
        case KERNEL_KIND::AVX2:
            return "avx2";
        case KERNEL_KIND::AVX512:
            return "avx512";
        case KERNEL_KIND::AVX512_VBMI:
            return "avx512_vbmi";
        case KERNEL_KIND::F16C:
            return "f16c";
    }
    return "";
}

bool processor_runs(KERNEL_KIND kind) {
#ifdef __SSE2__
    // GCC's runtime fills in its record by a constructor of its own, which
    // may run after the static initialiser that asks.
    __builtin_cpu_init();
#endif
    switch (kind) {
        case KERNEL_KIND::PLAIN:
        case KERNEL_KIND::WORDS:
            return true;
#ifdef __SSE2__
        case KERNEL_KIND::SSE2:
            return true;
        case KERNEL_KIND::AVX2:
            return __builtin_cpu_supports("avx2");
        case KERNEL_KIND::AVX512:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
                   __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vnni");
        case KERNEL_KIND::AVX512_VBMI:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vbmi");
        case KERNEL_KIND::F16C:
            return __builtin_cpu_supports("avx2") && has_f16c();
#else
        default:
            return false;
#endif
    }
    return false;
}

}  // namespace varnel
