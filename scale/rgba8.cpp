/*
 * Converts RGBA pixels to YC48 and back in fixed point. The single-pixel functions define the
 * arithmetic, the plain loops apply it to a frame, and the SSE2 kernels do whole blocks and pass
 * the remainder to those loops. The public frame functions go through one kernel pair picked at
 * load.
 */
#include "scale/rgba8.h"

#include <algorithm>

#include "scale/rgba8_kernels.h"
#include "scale/rgba8_weights.h"

#ifdef __SSE2__
#include "scale/rgba8_lanes.h"
#endif

namespace varnel {

namespace {

int16_t weigh(const WEIGHTS& w, int r, int g, int b) {
    // Adding half the divisor before the shift rounds to nearest instead of down.
    return int16_t((r * w.r + g * w.g + b * w.b + (1 << (TO_BITS - 1))) >> TO_BITS);
}

uint8_t code_of(int sum) {
    // Clamped before the cast, which would otherwise wrap: a code of 256 must become 255, not 0.
    return uint8_t(std::clamp((sum + (1 << (FROM_BITS - 1))) >> FROM_BITS, 0, 255));
}

}  // namespace

PIXEL_YC yc48_from_rgb(int r, int g, int b) {
    return {weigh(Y_WEIGHTS, r, g, b), weigh(CB_WEIGHTS, r, g, b), weigh(CR_WEIGHTS, r, g, b)};
}

PIXEL_RGBA rgb_from_yc48(PIXEL_YC p, uint8_t alpha) {
    const int y = p.y * Y_FROM;
    return {code_of(y + p.cr * R_FROM_CR), code_of(y + p.cb * G_FROM_CB + p.cr * G_FROM_CR),
            code_of(y + p.cb * B_FROM_CB), alpha};
}

bool rgba_to_yc48_plain(const PIXEL_RGBA* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part) {
    bool every = true;
    for (int32_t i = 0; i < n; ++i) {
        out[i] = yc48_from_rgb(in[i].r, in[i].g, in[i].b);
        taking_part[i] = in[i].a != 0;
        // No early exit, since the remaining pixels still need converting. With n = 0 the result
        // stays true, which lets an empty tail leave a wider kernel's answer unchanged.
        every &= in[i].a != 0;
    }
    return every;
}

// `out` may be `source`: each pixel is read before it is written.
void rgba_from_yc48_plain(const PIXEL_YC* pixels, const PIXEL_RGBA* source, int32_t n,
                          PIXEL_RGBA* out) {
    for (int32_t i = 0; i < n; ++i) {
        const PIXEL_RGBA s = source[i];
        out[i] = s.a ? rgb_from_yc48(pixels[i], s.a) : s;
    }
}

#ifdef __SSE2__

bool rgba_to_yc48_sse2(const PIXEL_RGBA* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part) {
    // Of 21 pixels, the registers take 16 in two blocks and the plain kernel the last 5.
    return rgba_to_yc48_kernel<LANES_128, rgba_to_yc48_plain>(in, n, out, taking_part);
}

void rgba_from_yc48_sse2(const PIXEL_YC* pixels, const PIXEL_RGBA* source, int32_t n,
                         PIXEL_RGBA* out) {
    rgba_from_yc48_kernel<LANES_128, rgba_from_yc48_plain>(pixels, source, n, out);
}

#endif

namespace {

// Chosen once, as the program or module loads.
const RGBA8_KERNEL& CHOSEN_RGBA8 = fastest_kernel(RGBA8_KERNELS);

}  // namespace

bool rgba_to_yc48(const PIXEL_RGBA* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part) {
    // Not to be called from another unit's static initialiser, which may run before the kernel is
    // chosen.
    return CHOSEN_RGBA8.to_yc48(in, n, out, taking_part);
}

void rgba_from_yc48(const PIXEL_YC* pixels, const PIXEL_RGBA* source, int32_t n, PIXEL_RGBA* out) {
    CHOSEN_RGBA8.from_yc48(pixels, source, n, out);
}

}  // namespace varnel
