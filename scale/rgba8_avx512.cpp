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
    const int32_t blocks_end = n - n % LANES_512::PIXELS;
    const bool every = rgba_to_yc48_blocks<LANES_512>(in, blocks_end, out, taking_part);
    return rgba_to_yc48_avx2(in + blocks_end, n - blocks_end, out + blocks_end,
                             taking_part + blocks_end) &&
           every;
}

void rgba_from_yc48_avx512(const PIXEL_YC* pixels, const PIXEL_RGBA* source, int32_t n,
                           PIXEL_RGBA* out) {
    const int32_t blocks_end = n - n % LANES_512::PIXELS;
    rgba_from_yc48_blocks<LANES_512>(pixels, source, blocks_end, out);
    rgba_from_yc48_avx2(pixels + blocks_end, source + blocks_end, n - blocks_end, out + blocks_end);
}

}  // namespace varnel
