// The SIMD hold's loop, written once for every register width: the SSE2
// kernel runs it on 128-bit registers, the AVX2 kernel on 256-bit ones. Each
// register holds LANES components of the flat sequence y cb cr y cb cr ...,
// three of them a step's PIXELS pixels. Private to each unit that includes
// it, as pixel_words.h is.
#pragma once

#ifdef __SSE2__

#include <cstdint>

#include "reduce/hold_kernels.h"
#include "reduce/pixel_registers.h"
#include "reduce/prefetch.h"

namespace varnel {

namespace {

// The thresholds as the kernels test them: |d| < t is |d| <= t - 1, all
// distances as unsigned 16 bits, and no distance passes a threshold below 1.
struct HOLD_LIMITS {
    int limit[3];  // y, cb, cr
    bool any_held;
};

inline HOLD_LIMITS hold_limits(const REDUCE_SETTINGS& s) {
    const int thresholds[3] = {s.threshold_y, s.threshold_cb, s.threshold_cr};
    HOLD_LIMITS h = {{}, true};
    for (int c = 0; c < 3; ++c) {
        const int t = thresholds[c];
        h.limit[c] = t < 1 ? 0 : t > 0xFFFF ? 0xFFFF : t - 1;
        h.any_held = h.any_held && t >= 1;
    }
    return h;
}

// The count of held pixels from four 32-bit lanes, each the negated number
// of 16-bit lanes held in it: a frame of up to INT32_MAX pixels keeps each
// lane within 32 bits, but not their sum.
inline int32_t held_from_lanes(const int32_t sums[4]) {
    return int32_t(-(int64_t(sums[0]) + sums[1] + sums[2] + sums[3]) / 3);
}

// LANES is the register width's type, REG, with:
//   LANES, PIXELS     lanes a register, pixels a step
//   BITS, Y_LANES     an integer with a bit per lane of three registers, and
//                     the bits of the y lanes set
//   remap(p, remap, fresh), load(p, r), store(p, r, v)
//   limits(h, r)      register r's lanes of limits
//   close(f, s, l)    all ones in the lanes where |f - s| <= l
//   select(f, s, m)   s in the lanes of m, f in the others
//   lane_bits(c)      the lanes of three registers as BITS
//   lanes_of_bits(b)  bits 0 to LANES - 1 of b as lanes of all ones or zero
//   zero(), count_held(sums, m), held(sums)  the held count over the lanes
template <class LANES>
int32_t hold_in_lanes(PIXEL_YC* pixels, PIXEL_YC* out, const PIXEL_YC* before, int32_t n,
                      const REMAP_TABLES& remap, const REDUCE_SETTINGS& s, bool in_place) {
    using REG = typename LANES::REG;
    using BITS = typename LANES::BITS;
    const HOLD_LIMITS h = hold_limits(s);
    const REG limits[3] = {LANES::limits(h, 0), LANES::limits(h, 1), LANES::limits(h, 2)};
    const BITS y_lanes = h.any_held ? LANES::Y_LANES : 0;
    REG held_sums = LANES::zero();
    int32_t i = 0;
    for (; i + LANES::PIXELS <= n; i += LANES::PIXELS) {
        prefetch_ahead<LANES::PIXELS * sizeof(PIXEL_YC)>(pixels + i);
        prefetch_ahead<LANES::PIXELS * sizeof(PIXEL_YC)>(before + i);
        prefetch_ahead<LANES::PIXELS * sizeof(PIXEL_YC), 1>(out + i);
        REG fresh[3], stored[3], close[3], masks[3];
        LANES::remap(pixels + i, remap, fresh);
        for (int r = 0; r < 3; ++r) {
            stored[r] = LANES::load(before + i, r);
            close[r] = LANES::close(fresh[r], stored[r], limits[r]);
        }
        // A pixel is held when the three lanes from its y lane on are all
        // close; its verdict then spreads back over those three lanes.
        const BITS bits = LANES::lane_bits(close);
        const BITS verdicts = bits & bits >> 1 & bits >> 2 & y_lanes;
        const BITS hold = verdicts | verdicts << 1 | verdicts << 2;
        for (int r = 0; r < 3; ++r) {
            masks[r] = LANES::lanes_of_bits(uint32_t(hold >> LANES::LANES * r));
            const REG o = LANES::select(fresh[r], stored[r], masks[r]);
            if (in_place) LANES::store(pixels + i, r, o);
            LANES::store(out + i, r, o);
        }
        held_sums = LANES::count_held(held_sums, masks);
    }
    return LANES::held(held_sums) +
           hold_still_pixels_plain(pixels + i, out + i, before + i, n - i, remap, s, in_place);
}

}  // namespace

}  // namespace varnel

#endif
