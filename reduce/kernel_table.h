// The one way every family of kernels is listed and chosen: the hold and the
// remap of the time axis, the value count, the code frames' hold, the RGBA
// conversions and the half-float ones. A family has one table, an array of entries each with its
// `kind` first and then the family's functions, slowest first and the plain
// kernel first of all, each kernel named by its family and its kind's suffix
// (hold_still_pixels_avx2). The family's own functions run the last entry the
// processor runs, chosen once by a static initialiser of the unit that
// defines them as the program or module loads: before any host calls in, so
// that nothing is chosen, nor any static initialised, inside a host's thread
// callback, where the 32-bit module's MinGW runtime guards a function's
// statics with Win32 calls. The tests and the benchmarks take every entry.
#pragma once

#include <cstddef>

namespace varnel {

// What a kernel asks of the processor, and the suffix of its name: plain and
// words (plain code that reads pixels as 32-bit words) run anywhere; sse2 is
// built only for targets that have SSE2, which every x86 build of the project
// asks for, and runs wherever it is built; avx2 and avx512 (F, BW and VNNI,
// with AVX2 for their tails), avx512_vbmi (F, BW and VBMI, for byte permutes
// across a whole register) and f16c (AVX2 with the half-float conversions)
// are built on every x86 target and run only where the processor has them.
enum class KERNEL_KIND { PLAIN, WORDS, SSE2, AVX2, AVX512, AVX512_VBMI, F16C };

const char* kernel_kind_name(KERNEL_KIND kind);

// Safe in a static initialiser: it readies the runtime's record of the
// processor first, which may not be filled in yet. Defined out of line, in a
// unit built for the baseline, so that no unit built for wider registers
// holds a copy of its own.
bool processor_runs(KERNEL_KIND kind);

// The last entry of a family's table that this processor runs.
template <class KERNEL, std::size_t N>
const KERNEL& fastest_kernel(const KERNEL (&table)[N]) {
    const KERNEL* fastest = &table[0];
    for (const KERNEL& k : table)
        if (processor_runs(k.kind)) fastest = &k;
    return *fastest;
}

}  // namespace varnel
