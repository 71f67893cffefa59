// The hold kernel for AVX2, compiled for AVX2 alone: everything here but
// the entry point is private to this unit, and no template of the standard
// library is instantiated, so that no code built for AVX2 can stand in for
// another unit's on a processor without it.
#include "reduce/hold_kernels.h"

#ifdef __SSE2__

#include <immintrin.h>

#include "reduce/hold_lanes.h"

namespace varnel {

namespace {

// Sixteen pixels a step in three AVX2 registers, for hold_in_lanes(): the
// lookups fill 128-bit halves as the SSE2 kernel's do, and the tests and
// the selection take the whole width.
struct LANES_256 {
    using REG = __m256i;
    using BITS = uint64_t;
    static constexpr int LANES = 16, PIXELS = 16;
    static constexpr BITS Y_LANES = 0x249249249249;

    static void remap(const PIXEL_YC* p, const REMAP_TABLES& remap, REG fresh[3]) {
        fresh[0] = _mm256_set_m128i(remap_register<1>(p, remap), remap_register<0>(p, remap));
        fresh[1] = _mm256_set_m128i(remap_register<3>(p, remap), remap_register<2>(p, remap));
        fresh[2] = _mm256_set_m128i(remap_register<5>(p, remap), remap_register<4>(p, remap));
    }
    static REG load(const PIXEL_YC* p, int r) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p) + r);
    }
    static void store(PIXEL_YC* p, int r, REG v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p) + r, v);
    }
    static REG limits(const HOLD_LIMITS& h, int r) {
        const auto lane = [&](int j) { return int16_t(h.limit[(LANES * r + j) % 3]); };
        return _mm256_setr_epi16(lane(0), lane(1), lane(2), lane(3), lane(4), lane(5), lane(6),
                                 lane(7), lane(8), lane(9), lane(10), lane(11), lane(12), lane(13),
                                 lane(14), lane(15));
    }
    static REG close(REG f, REG s, REG limit) {
        const __m256i distance = _mm256_sub_epi16(_mm256_max_epi16(f, s), _mm256_min_epi16(f, s));
        return _mm256_cmpeq_epi16(_mm256_subs_epu16(distance, limit), _mm256_setzero_si256());
    }
    // Packing works within each 128-bit half; the permute puts lanes 0-31 in order.
    static BITS lane_bits(const REG c[3]) {
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(c[0], c[1]), 0xD8);
        const __m128i last =
            _mm_packs_epi16(_mm256_castsi256_si128(c[2]), _mm256_extracti128_si256(c[2], 1));
        return uint32_t(_mm256_movemask_epi8(packed)) | BITS(uint32_t(_mm_movemask_epi8(last)))
                                                            << 32;
    }
    // Each lane tests its own bit of the word spread over all of them,
    // faster here than two loads from the SSE2 kernel's table.
    static REG lanes_of_bits(uint32_t bits) {
        const __m256i bit = _mm256_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048,
                                              4096, 8192, 16384, -32768);
        return _mm256_cmpeq_epi16(_mm256_and_si256(_mm256_set1_epi16(int16_t(bits)), bit), bit);
    }
    static REG select(REG f, REG s, REG m) {
        return _mm256_xor_si256(f, _mm256_and_si256(_mm256_xor_si256(f, s), m));
    }
    static REG zero() { return _mm256_setzero_si256(); }
    // Minus three for every pixel held, in eight 32-bit lanes; a frame of up
    // to INT32_MAX pixels keeps the pairs of them that held() adds within
    // 32 bits too.
    static REG count_held(REG sums, const REG m[3]) {
        const __m256i lanes = _mm256_add_epi16(_mm256_add_epi16(m[0], m[1]), m[2]);
        return _mm256_add_epi32(sums, _mm256_madd_epi16(lanes, _mm256_set1_epi16(1)));
    }
    static int32_t held(REG sums) {
        alignas(16) int32_t lanes[4];
        _mm_store_si128(
            reinterpret_cast<__m128i*>(lanes),
            _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1)));
        return held_from_lanes(lanes);
    }
};

}  // namespace

int32_t hold_still_pixels_avx2(PIXEL_YC* pixels, PIXEL_YC* out, const PIXEL_YC* before, int32_t n,
                               const REMAP_TABLES& remap, const REDUCE_SETTINGS& s, bool in_place) {
    return hold_in_lanes<LANES_256>(pixels, out, before, n, remap, s, in_place);
}

}  // namespace varnel

#endif
