/*
 * Replaces the three components of each pixel by table lookup and writes the result over the
 * pixels, into a store slot, or both. remap_frame() hands the work to the kernel picked at load
 * time: the whole frame at once without a mask, otherwise one run of participating pixels at a
 * time. The SSE2 kernel works in blocks of eight and leaves the remainder to the plain one.
 */
#include "reduce/remap.h"

#include "reduce/pixel_registers.h"
#include "reduce/prefetch.h"
#include "reduce/runs.h"

namespace varnel {

#ifdef __SSE2__

namespace {

// With STORE, the store slot gets a copy, and IN_PLACE the pixels the
// result: tests outside the loop, not in it.
template <bool IN_PLACE, bool STORE>
void remap_registers(PIXEL_YC* pixels, int32_t n, const REMAP_TABLES& remap, PIXEL_YC* store) {
    for (int32_t i = 0; i + 8 <= n; i += 8) {
        prefetch_ahead<8 * sizeof(PIXEL_YC)>(pixels + i);
        if constexpr (STORE) prefetch_ahead<8 * sizeof(PIXEL_YC), 1>(store + i);
        // Eight pixels of three 16-bit components fill exactly three registers. All three are
        // looked up before the first store, so an in-place write cannot feed remapped values back
        // into the tables.
        const __m128i r[3] = {remap_register<0>(pixels + i, remap),
                              remap_register<1>(pixels + i, remap),
                              remap_register<2>(pixels + i, remap)};
        for (int k = 0; k < 3; ++k) {
            if constexpr (IN_PLACE)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i) + k, r[k]);
            if constexpr (STORE) _mm_storeu_si128(reinterpret_cast<__m128i*>(store + i) + k, r[k]);
        }
    }
}

}  // namespace

#endif

namespace {

// Chosen once, as the program or module loads.
const REMAP_KERNEL& CHOSEN_REMAP = fastest_kernel(REMAP_KERNELS);

}  // namespace

void remap_frame(PIXEL_YC* pixels, const uint8_t* taking_part, int32_t n, const REMAP_TABLES& remap,
                 PIXEL_YC* store, bool in_place) {
    if (!taking_part) return CHOSEN_REMAP.remap(pixels, n, remap, store, in_place);
    for_each_run(
        n, [taking_part](int32_t i) { return taking_part[i] != 0; },
        [&](int32_t begin, int32_t end) {
            CHOSEN_REMAP.remap(pixels + begin, end - begin, remap, store ? store + begin : nullptr,
                               in_place);
        },
        [&](int32_t i) {
            // In place, a pixel outside the mask already holds its result, so only the store needs
            // it. With mask 1 1 0 1, the kernel gets 0 to 2 and 3 to 4, and position 2 is copied
            // here.
            if (store) store[i] = pixels[i];
        });
}

void remap_pixels_plain(PIXEL_YC* pixels, int32_t n, const REMAP_TABLES& remap, PIXEL_YC* store,
                        bool in_place) {
    for (int32_t i = 0; i < n; ++i) {
        const PIXEL_YC p = remap_pixel(remap, pixels[i]);
        if (in_place) pixels[i] = p;
        if (store) store[i] = p;
    }
}

#ifdef __SSE2__

void remap_pixels_sse2(PIXEL_YC* pixels, int32_t n, const REMAP_TABLES& remap, PIXEL_YC* store,
                       bool in_place) {
    // This case writes to store without testing it, so store must not be null when in_place is
    // false.
    if (!in_place) {
        remap_registers<false, true>(pixels, n, remap, store);
    } else if (store) {
        remap_registers<true, true>(pixels, n, remap, store);
    } else {
        remap_registers<true, false>(pixels, n, remap, nullptr);
    }
    // The blocks end at the last multiple of eight: for n = 21, done is 16 and five pixels are
    // left.
    const int32_t done = n - n % 8;
    remap_pixels_plain(pixels + done, n - done, remap, store ? store + done : nullptr, in_place);
}

#endif

}  // namespace varnel
