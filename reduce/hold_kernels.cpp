#include "reduce/hold_kernels.h"

#include "reduce/hold_lanes.h"
#include "reduce/hold_rule.h"
#include "reduce/runs.h"

namespace varnel {

namespace {

// Branch-free: for a noisy frame whether a pixel is held is unpredictable,
// and a mispredicted branch costs more than the whole test.
int16_t select_component(int fresh, int held, int keep) {
    return int16_t((fresh & keep) | (held & ~keep));
}

// 1 where the pixel lies within the thresholds of the held one in all three
// components.
int close_to(int y, int cb, int cr, PIXEL_YC h, const REDUCE_SETTINGS& s) {
    return int(within_threshold(y, h.y, s.threshold_y)) &
           int(within_threshold(cb, h.cb, s.threshold_cb)) &
           int(within_threshold(cr, h.cr, s.threshold_cr));
}

}  // namespace

int32_t hold_still_pixels_plain(PIXEL_YC* __restrict pixels, PIXEL_YC* __restrict out,
                                const PIXEL_YC* __restrict before, int32_t n,
                                const REMAP_TABLES& remap, const REDUCE_SETTINGS& s,
                                bool in_place) {
    int32_t held = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int y = remap.y[uint16_t(pixels[i].y)];
        const int cb = remap.cb[uint16_t(pixels[i].cb)];
        const int cr = remap.cr[uint16_t(pixels[i].cr)];
        const PIXEL_YC h = before[i];
        const int hold = close_to(y, cb, cr, h, s);
        const int keep = hold - 1;  // all ones where the fresh value stays
        out[i] = {select_component(y, h.y, keep), select_component(cb, h.cb, keep),
                  select_component(cr, h.cr, keep)};
        if (in_place) pixels[i] = out[i];
        held += hold;
    }
    return held;
}

#ifdef __SSE2__

namespace {

// Every byte of bits as eight lanes of all ones or zero: a load from a 4 KiB
// table costs less than spreading the bits over a register.
struct LANE_MASKS {
    alignas(16) uint16_t lanes[256][8];
};

constexpr LANE_MASKS make_lane_masks() {
    LANE_MASKS masks{};
    for (int bits = 0; bits < 256; ++bits) {
        for (int lane = 0; lane < 8; ++lane)
            masks.lanes[bits][lane] = bits >> lane & 1 ? 0xFFFF : 0;
    }
    return masks;
}

constexpr LANE_MASKS LANE_MASK_TABLE = make_lane_masks();

// Eight pixels a step in three SSE2 registers, for hold_in_lanes().
struct LANES_128 {
    using REG = __m128i;
    using BITS = uint32_t;
    static constexpr int LANES = 8, PIXELS = 8;
    static constexpr BITS Y_LANES = 0x249249;

    static void remap(const PIXEL_YC* p, const REMAP_TABLES& remap, REG fresh[3]) {
        fresh[0] = remap_register<0>(p, remap);
        fresh[1] = remap_register<1>(p, remap);
        fresh[2] = remap_register<2>(p, remap);
    }
    static REG load(const PIXEL_YC* p, int r) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + r);
    }
    static void store(PIXEL_YC* p, int r, REG v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p) + r, v);
    }
    static REG limits(const HOLD_LIMITS& h, int r) {
        const auto lane = [&](int j) { return int16_t(h.limit[(LANES * r + j) % 3]); };
        return _mm_setr_epi16(lane(0), lane(1), lane(2), lane(3), lane(4), lane(5), lane(6),
                              lane(7));
    }
    // The distance of two signed 16-bit values always fits unsigned 16 bits.
    static REG close(REG f, REG s, REG limit) {
        const __m128i distance = _mm_sub_epi16(_mm_max_epi16(f, s), _mm_min_epi16(f, s));
        return _mm_cmpeq_epi16(_mm_subs_epu16(distance, limit), _mm_setzero_si128());
    }
    static BITS lane_bits(const REG c[3]) {
        const uint32_t low = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(c[0], c[1])));
        const uint32_t high = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(c[2], c[2]))) & 0xFF;
        return low | high << 16;
    }
    static REG lanes_of_bits(uint32_t bits) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(LANE_MASK_TABLE.lanes[bits & 0xFF]));
    }
    static REG select(REG f, REG s, REG m) {
        return _mm_xor_si128(f, _mm_and_si128(_mm_xor_si128(f, s), m));
    }
    static REG zero() { return _mm_setzero_si128(); }
    // Minus three for every pixel held, in four 32-bit lanes.
    static REG count_held(REG sums, const REG m[3]) {
        const __m128i lanes = _mm_add_epi16(_mm_add_epi16(m[0], m[1]), m[2]);
        return _mm_add_epi32(sums, _mm_madd_epi16(lanes, _mm_set1_epi16(1)));
    }
    static int32_t held(REG sums) {
        alignas(16) int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
        return held_from_lanes(lanes);
    }
};

}  // namespace

int32_t hold_still_pixels_sse2(PIXEL_YC* pixels, PIXEL_YC* out, const PIXEL_YC* before, int32_t n,
                               const REMAP_TABLES& remap, const REDUCE_SETTINGS& s, bool in_place) {
    return hold_in_lanes<LANES_128>(pixels, out, before, n, remap, s, in_place);
}

#endif

namespace {

// Chosen once, as the program or module loads.
const HOLD_KERNEL& CHOSEN_HOLD = fastest_kernel(HOLD_KERNELS);

}  // namespace

int32_t hold_still_pixels(PIXEL_YC* pixels, PIXEL_YC* out, const PIXEL_YC* before, int32_t n,
                          const REMAP_TABLES& remap, const REDUCE_SETTINGS& s, bool in_place) {
    return CHOSEN_HOLD.hold(pixels, out, before, n, remap, s, in_place);
}

int32_t hold_still_pixels_masked(PIXEL_YC* pixels, PIXEL_YC* out, const PIXEL_YC* before,
                                 const uint8_t* taking_part, const uint8_t* before_taking_part,
                                 int32_t n, const REMAP_TABLES& remap, const REDUCE_SETTINGS& s,
                                 bool in_place) {
    const auto taking = [taking_part](int32_t i) { return !taking_part || taking_part[i]; };
    int32_t held = 0;
    for_each_run(
        n, [&](int32_t i) { return taking(i) && (!before_taking_part || before_taking_part[i]); },
        [&](int32_t begin, int32_t end) {
            held += hold_still_pixels(pixels + begin, out + begin, before + begin, end - begin,
                                      remap, s, in_place);
        },
        [&](int32_t i) {
            out[i] = taking(i) ? remap_pixel(remap, pixels[i]) : pixels[i];
            if (in_place) pixels[i] = out[i];
        });
    return held;
}

}  // namespace varnel
