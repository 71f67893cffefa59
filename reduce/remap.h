// Remapping pixels through the merge's tables, where there is no frame to
// hold against: with the time axis off, or on its first frame. Each pixel is
// remapped in place, and copied into the store slot when there is one.
#pragma once

#include <cstdint>

#include "reduce/counting.h"
#include "reduce/kernel_table.h"

namespace varnel {

// For every value of y, cb and cr, the value its pixels take.
struct REMAP_TABLES {
    int16_t y[VALUE_COUNT];
    int16_t cb[VALUE_COUNT];
    int16_t cr[VALUE_COUNT];
};

inline PIXEL_YC remap_pixel(const REMAP_TABLES& remap, PIXEL_YC p) {
    return {remap.y[uint16_t(p.y)], remap.cb[uint16_t(p.cb)], remap.cr[uint16_t(p.cr)]};
}

// The n pixels taking part (all when `taking_part` is null) remapped, and
// copied with the others into `store` when it is not null; `in_place` the
// pixels become the result, otherwise they stay as they were and the result
// is in `store` alone, which must then be given. Masks are served run by run.
void remap_frame(PIXEL_YC* pixels, const uint8_t* taking_part, int32_t n, const REMAP_TABLES& remap,
                 PIXEL_YC* store, bool in_place = true);

// Its kernels for n pixels that all take part: a plain one, and one for
// SSE2 that takes eight pixels at a time, which must give the same output
// bit for bit, in one table (reduce/kernel_table.h). An AVX2 one at twice
// the width was hardly faster.
void remap_pixels_plain(PIXEL_YC* pixels, int32_t n, const REMAP_TABLES& remap, PIXEL_YC* store,
                        bool in_place);
#ifdef __SSE2__
void remap_pixels_sse2(PIXEL_YC* pixels, int32_t n, const REMAP_TABLES& remap, PIXEL_YC* store,
                       bool in_place);
#endif

struct REMAP_KERNEL {
    KERNEL_KIND kind;
    void (*remap)(PIXEL_YC* pixels, int32_t n, const REMAP_TABLES& remap, PIXEL_YC* store,
                  bool in_place);
};

inline constexpr REMAP_KERNEL REMAP_KERNELS[] = {
    {KERNEL_KIND::PLAIN, remap_pixels_plain},
#ifdef __SSE2__
    {KERNEL_KIND::SSE2, remap_pixels_sse2},
#endif
};

}  // namespace varnel
