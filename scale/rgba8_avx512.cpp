// The AVX-512 kernels: the bodies of rgba8_lanes.h on 512-bit registers,
// thirty-two pixels a block, the rest left to the AVX2 kernels.
//
// A translation unit of its own, built for AVX-512 F and BW, for the reasons
// the AVX2 unit gives: apart from the two entry points everything here lies
// in anonymous namespaces and no std template is instantiated, so that no
// other unit ever links to code built for AVX-512.
#include "scale/rgba8_kernels.h"
#include "scale/rgba8_lanes.h"

namespace varnel {

bool rgba_to_yc48_avx512(const PIXEL_RGBA* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part) {
    return rgba_to_yc48_kernel<LANES_512, rgba_to_yc48_avx2>(in, n, out, taking_part);
}

void rgba_from_yc48_avx512(const PIXEL_YC* pixels, const PIXEL_RGBA* source, int32_t n,
                           PIXEL_RGBA* out) {
    rgba_from_yc48_kernel<LANES_512, rgba_from_yc48_avx2>(pixels, source, n, out);
}

}  // namespace varnel
