// The AVX2 kernels: the bodies of rgba8_lanes.h on 256-bit registers, sixteen
// pixels a block, the rest left to the SSE2 kernels.
//
// A translation unit of its own, built with -mavx2, rather than functions
// marked target("avx2") beside the SSE2 ones: the shared bodies and each of
// their register operations would all need the mark to take AVX2 intrinsics
// inline. Apart from the two entry points everything here lies in anonymous
// namespaces and no std template is instantiated, so that no other unit ever
// links to code built for AVX2.
#include "scale/rgba8_kernels.h"
#include "scale/rgba8_lanes.h"

namespace varnel {

bool rgba_to_yc48_avx2(const PIXEL_RGBA* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part) {
    return rgba_to_yc48_kernel<LANES_256, rgba_to_yc48_sse2>(in, n, out, taking_part);
}

void rgba_from_yc48_avx2(const PIXEL_YC* pixels, const PIXEL_RGBA* source, int32_t n,
                         PIXEL_RGBA* out) {
    rgba_from_yc48_kernel<LANES_256, rgba_from_yc48_sse2>(pixels, source, n, out);
}

}  // namespace varnel
