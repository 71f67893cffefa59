// What the processor runs beyond the build's SSE2, for the kernels chosen at
// run time. The runtime reads the processor once as the program or module
// loads, so that each test is a load from memory, as safe in a host's thread
// callback as anywhere. Defined out of line, in a unit built for the baseline,
// so that no unit built for wider registers holds a copy of its own.
#pragma once

namespace varnel {

#ifdef __SSE2__
bool cpu_has_avx2();
// AVX-512's F, BW and VNNI, which the kernels for it take, and AVX2, which
// takes their tails.
bool cpu_has_avx512();
#endif

}  // namespace varnel
