// The SIMD bodies of the RGBA conversions, written once over the register:
// LANES_128 (SSE2) converts eight pixels a block, LANES_256 (AVX2) sixteen
// and LANES_512 (AVX-512) thirty-two, each 128-bit lane doing for its pixels
// what the SSE2 register does, so that all run the same in-lane sequence.
// Lane k of a block of LANES_256 holds the block's pixels 8k to 8k + 7: the
// loads and stores gather each lane's 16-byte pieces from there. Only the
// interleaving of the 6-byte YC48 pixels differs: AVX2 has byte shuffles for
// it, SSE2 shifts. AVX-512 permutes words across the whole register, from
// whatever places the lanes leave them in, so its loads and stores are whole
// 64-byte pieces, and it marks the pixels taking part and keeps transparent
// ones by mask registers.
//
// Only the kernels' translation units include this, and all of it lies in an
// anonymous namespace: the AVX2 and AVX-512 units are built with other
// instructions, and no linker may take their copies for another unit's.
#pragma once

#include <emmintrin.h>
#ifdef __AVX2__
#include <immintrin.h>
#endif

#include <cstdint>

#include "reduce/prefetch.h"
#include "scale/rgba8.h"
#include "scale/rgba8_weights.h"

namespace varnel {
namespace {

// ---- The registers -----------------------------------------------------------
//
// Each operation works within 128-bit lanes, and is a friend of its register
// so that the bodies below find it by the register's type. LANES_256 and
// LANES_512 have only those their bodies take: they interleave YC48 pixels
// their own ways.

struct LANES_128 {
    using L = LANES_128;
    __m128i v;
    static constexpr int32_t PIXELS = 8;

    static L splat32(int32_t x) { return {_mm_set1_epi32(x)}; }
    static L zero() { return {_mm_setzero_si128()}; }
    // Piece `k` of the block at `block`, and its store.
    template <class T>
    static L load(const T* block, int k) {
        return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(block) + k)};
    }
    template <class T>
    static void store(T* block, int k, L a) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block) + k, a.v);
    }
    // The low 8 bytes of each lane, a byte a pixel.
    static void store_low_halves(uint8_t* block, L a) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(block), a.v);
    }

    friend L operator&(L a, L b) { return {_mm_and_si128(a.v, b.v)}; }
    friend L operator|(L a, L b) { return {_mm_or_si128(a.v, b.v)}; }
    friend L and_not(L a, L b) { return {_mm_andnot_si128(a.v, b.v)}; }
    // a where the mask's bits are set, else b.
    friend L select(L mask, L a, L b) { return (mask & a) | and_not(mask, b); }
    // The low word of each 32-bit lane from a, the high one from `high`,
    // whose low words are 0.
    friend L low_words_with(L a, L high) { return (a & splat32(0xFFFF)) | high; }
    friend L add32(L a, L b) { return {_mm_add_epi32(a.v, b.v)}; }
    friend L madd16(L a, L b) { return {_mm_madd_epi16(a.v, b.v)}; }
    friend L srli16(L a, int n) { return {_mm_srli_epi16(a.v, n)}; }
    friend L slli32(L a, int n) { return {_mm_slli_epi32(a.v, n)}; }
    friend L srli32(L a, int n) { return {_mm_srli_epi32(a.v, n)}; }
    friend L srai32(L a, int n) { return {_mm_srai_epi32(a.v, n)}; }
    friend L slli64(L a, int n) { return {_mm_slli_epi64(a.v, n)}; }
    friend L srli64(L a, int n) { return {_mm_srli_epi64(a.v, n)}; }
    friend L unpacklo8(L a, L b) { return {_mm_unpacklo_epi8(a.v, b.v)}; }
    friend L unpackhi8(L a, L b) { return {_mm_unpackhi_epi8(a.v, b.v)}; }
    friend L unpacklo16(L a, L b) { return {_mm_unpacklo_epi16(a.v, b.v)}; }
    friend L unpackhi16(L a, L b) { return {_mm_unpackhi_epi16(a.v, b.v)}; }
    friend L unpacklo32(L a, L b) { return {_mm_unpacklo_epi32(a.v, b.v)}; }
    friend L unpackhi32(L a, L b) { return {_mm_unpackhi_epi32(a.v, b.v)}; }
    friend L unpacklo64(L a, L b) { return {_mm_unpacklo_epi64(a.v, b.v)}; }
    friend L unpackhi64(L a, L b) { return {_mm_unpackhi_epi64(a.v, b.v)}; }
    friend L packs32(L a, L b) { return {_mm_packs_epi32(a.v, b.v)}; }
    friend L packus16(L a, L b) { return {_mm_packus_epi16(a.v, b.v)}; }
    friend L min_u8(L a, L b) { return {_mm_min_epu8(a.v, b.v)}; }
    friend L cmpeq8(L a, L b) { return {_mm_cmpeq_epi8(a.v, b.v)}; }
    friend L cmpeq32(L a, L b) { return {_mm_cmpeq_epi32(a.v, b.v)}; }
    friend int movemask8(L a) { return _mm_movemask_epi8(a.v); }
    // a's low 64 bits and b's high ones; a's high 64 bits and b's low ones.
    friend L low_high(L a, L b) { return {_mm_castpd_si128(_mm_shuffle_pd(pd(a), pd(b), 2))}; }
    friend L high_low(L a, L b) { return {_mm_castpd_si128(_mm_shuffle_pd(pd(a), pd(b), 1))}; }
    static __m128d pd(L a) { return _mm_castsi128_pd(a.v); }
};

#ifdef __AVX2__

struct LANES_256 {
    using L = LANES_256;
    __m256i v;
    static constexpr int32_t PIXELS = 16;

    static L splat32(int32_t x) { return {_mm256_set1_epi32(x)}; }
    static L zero() { return {_mm256_setzero_si256()}; }
    template <class T>
    static L load(const T* block, int k) {
        const auto* low = reinterpret_cast<const __m128i*>(block) + k;
        const auto* high = reinterpret_cast<const __m128i*>(block + 8) + k;
        return {_mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(low)),
                                        _mm_loadu_si128(high), 1)};
    }
    template <class T>
    static void store(T* block, int k, L a) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block) + k, _mm256_castsi256_si128(a.v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8) + k,
                         _mm256_extracti128_si256(a.v, 1));
    }
    static void store_low_halves(uint8_t* block, L a) {
        // Each lane's low 64 bits side by side in the low lane.
        const __m256i halves = _mm256_permute4x64_epi64(a.v, 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block), _mm256_castsi256_si128(halves));
    }

    friend L operator&(L a, L b) { return {_mm256_and_si256(a.v, b.v)}; }
    friend L operator|(L a, L b) { return {_mm256_or_si256(a.v, b.v)}; }
    // For masks whose bytes are all set or all clear.
    friend L select(L mask, L a, L b) { return {_mm256_blendv_epi8(b.v, a.v, mask.v)}; }
    friend L low_words_with(L a, L high) { return {_mm256_blend_epi16(a.v, high.v, 0xAA)}; }
    friend L add32(L a, L b) { return {_mm256_add_epi32(a.v, b.v)}; }
    friend L madd16(L a, L b) { return {_mm256_madd_epi16(a.v, b.v)}; }
    friend L srli16(L a, int n) { return {_mm256_srli_epi16(a.v, n)}; }
    friend L srli32(L a, int n) { return {_mm256_srli_epi32(a.v, n)}; }
    friend L srai32(L a, int n) { return {_mm256_srai_epi32(a.v, n)}; }
    friend L unpacklo8(L a, L b) { return {_mm256_unpacklo_epi8(a.v, b.v)}; }
    friend L unpackhi8(L a, L b) { return {_mm256_unpackhi_epi8(a.v, b.v)}; }
    friend L unpacklo16(L a, L b) { return {_mm256_unpacklo_epi16(a.v, b.v)}; }
    friend L unpackhi16(L a, L b) { return {_mm256_unpackhi_epi16(a.v, b.v)}; }
    friend L packs32(L a, L b) { return {_mm256_packs_epi32(a.v, b.v)}; }
    friend L packus16(L a, L b) { return {_mm256_packus_epi16(a.v, b.v)}; }
    friend L min_u8(L a, L b) { return {_mm256_min_epu8(a.v, b.v)}; }
    friend L cmpeq8(L a, L b) { return {_mm256_cmpeq_epi8(a.v, b.v)}; }
    friend L cmpeq32(L a, L b) { return {_mm256_cmpeq_epi32(a.v, b.v)}; }
    friend int movemask8(L a) { return _mm256_movemask_epi8(a.v); }
    // The bytes of each lane of a in the order the lane's bytes of `order`
    // give, 0 where those have the top bit set.
    friend L shuffle(L a, L order) { return {_mm256_shuffle_epi8(a.v, order.v)}; }
};

// The byte order for shuffle() that gives each lane's word k the lane's word
// from[k], or 0 where that is -1.
constexpr int16_t word_from(int from) {
    return from < 0 ? int16_t(0x8080) : int16_t((2 * from + 1) << 8 | 2 * from);
}

inline LANES_256 words(int w0, int w1, int w2, int w3, int w4, int w5, int w6, int w7) {
    const int16_t f[8] = {word_from(w0), word_from(w1), word_from(w2), word_from(w3),
                          word_from(w4), word_from(w5), word_from(w6), word_from(w7)};
    return {_mm256_setr_epi16(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[0], f[1], f[2],
                              f[3], f[4], f[5], f[6], f[7])};
}

#endif

#ifdef __AVX512BW__

// A permute of words across whole registers: word k of the result is word
// index[k] of the first source or, from 32 on, of the second; permute_into()
// takes only the words whose bits of `taken` are set.
struct WORD_PERMUTE {
    int16_t index[32];
    uint32_t taken;
};

struct LANES_512 {
    using L = LANES_512;
    __m512i v;
    static constexpr int32_t PIXELS = 32;

    static L splat32(int32_t x) { return {_mm512_set1_epi32(x)}; }
    static L zero() { return {_mm512_setzero_si512()}; }
    // The block's bytes 64k to 64k + 63, and their store.
    template <class T>
    static L load(const T* block, int k) {
        return {_mm512_loadu_si512(reinterpret_cast<const __m512i*>(block) + k)};
    }
    template <class T>
    static void store(T* block, int k, L a) {
        _mm512_storeu_si512(reinterpret_cast<__m512i*>(block) + k, a.v);
    }

    friend L operator&(L a, L b) { return {_mm512_and_si512(a.v, b.v)}; }
    friend L operator|(L a, L b) { return {_mm512_or_si512(a.v, b.v)}; }
    friend L low_words_with(L a, L high) {
        return {_mm512_mask_blend_epi16(0xAAAAAAAA, a.v, high.v)};
    }
    friend L add32(L a, L b) { return {_mm512_add_epi32(a.v, b.v)}; }
    friend L madd16(L a, L b) { return {_mm512_madd_epi16(a.v, b.v)}; }
    friend L srli16(L a, int n) { return {_mm512_srli_epi16(a.v, unsigned(n))}; }
    friend L srai32(L a, int n) { return {_mm512_srai_epi32(a.v, unsigned(n))}; }
    friend L unpacklo8(L a, L b) { return {_mm512_unpacklo_epi8(a.v, b.v)}; }
    friend L unpackhi8(L a, L b) { return {_mm512_unpackhi_epi8(a.v, b.v)}; }
    friend L unpacklo16(L a, L b) { return {_mm512_unpacklo_epi16(a.v, b.v)}; }
    friend L unpackhi16(L a, L b) { return {_mm512_unpackhi_epi16(a.v, b.v)}; }
    friend L packs32(L a, L b) { return {_mm512_packs_epi32(a.v, b.v)}; }
    friend L packus16(L a, L b) { return {_mm512_packus_epi16(a.v, b.v)}; }
#ifdef __AVX512VNNI__
    friend L madd16_add(L sum, L a, L b) {
        return {_mm512_dpwssd_epi32(sum.v, a.v, b.v)};
    }
#endif
    friend L permute(L a, const WORD_PERMUTE& order, L b) {
        return {_mm512_permutex2var_epi16(a.v, index(order), b.v)};
    }
    friend L permute_into(L into, L a, const WORD_PERMUTE& order) {
        return {_mm512_mask_permutexvar_epi16(into.v, order.taken, index(order), a.v)};
    }
    static __m512i index(const WORD_PERMUTE& order) {
        return _mm512_loadu_si512(order.index);
    }
};

#endif

// sum + madd16(a, b), in one instruction where the register has one.
template <class V>
V madd16_add(V sum, V a, V b) {
    return add32(sum, madd16(a, b));
}

// ---- To YC48 -----------------------------------------------------------------
//
// The pixels of PIXEL_YC are 6 bytes, so eight of them fill three pieces; in
// between, each pixel is a 64-bit lane (y, cb, cr, -) and the eight are taken
// as four pairs of lanes, pixels (0, 4), (1, 5), (2, 6) and (3, 7), which
// 64-bit shifts move as one.

// The 32-bit lane of two 16-bit values, `low` first in memory.
template <class V>
V pair(int low, int high) {
    return V::splat32(int32_t(uint32_t(uint16_t(low)) | uint32_t(uint16_t(high)) << 16));
}

// One component of four pixels as 32-bit values, from their (r, b) and
// (g, 1) pairs: the 1 weighs in the rounding.
template <class V>
V weigh4(V rb, V g_1, const WEIGHTS& w) {
    const V sum = madd16_add(madd16(rb, pair<V>(w.r, w.b)), g_1, pair<V>(w.g, 1 << (TO_BITS - 1)));
    return srai32(sum, TO_BITS);
}

// Components of each lane's pixels 0-3 and 4-7 as 32-bit values (with
// LANES_512, of the block's pixels 0-15 and 16-31, as its loads give them).
// y is never negative, so its upper 16 bits are clear for cb.
template <class V>
struct COMPONENTS {
    V y[2], cb[2], cr[2];
};

// Eight pixels from their components, stored at `out`.
template <class V>
void store_pixels(const COMPONENTS<V>& c, PIXEL_YC* out) {
    const V low_words = V::splat32(0xFFFF);
    V lanes[4];  // pixels (0, 1), (2, 3), (4, 5), (6, 7), as (y, cb, cr, 0)
    for (int h = 0; h < 2; ++h) {
        const V y_cb = c.y[h] | slli32(c.cb[h], 16);
        const V cr = c.cr[h] & low_words;
        lanes[2 * h] = unpacklo32(y_cb, cr);
        lanes[2 * h + 1] = unpackhi32(y_cb, cr);
    }
    const V p04 = unpacklo64(lanes[0], lanes[2]);
    const V p15 = unpackhi64(lanes[0], lanes[2]);
    const V p26 = unpacklo64(lanes[1], lanes[3]);
    const V p37 = unpackhi64(lanes[1], lanes[3]);
    // The stream's 64-bit words 0-5 in pairs (0, 3), (1, 4), (2, 5).
    const V w03 = p04 | slli64(p15, 48);
    const V w14 = srli64(p15, 16) | slli64(p26, 32);
    const V w25 = srli64(p26, 32) | slli64(p37, 16);
    V::store(out, 0, unpacklo64(w03, w14));
    V::store(out, 1, low_high(w25, w03));
    V::store(out, 2, unpackhi64(w14, w25));
}

#ifdef __AVX2__

// The same with AVX2's byte shuffles, which interleave the components as
// 16-bit words in fewer steps than the shifts.
template <>
inline void store_pixels<LANES_256>(const COMPONENTS<LANES_256>& c, PIXEL_YC* out) {
    using V = LANES_256;
    const V a = packs32(c.y[0], c.cb[0]);  // y 0-3, cb 0-3
    const V b = packs32(c.y[1], c.cb[1]);  // y 4-7, cb 4-7
    const V cr = packs32(c.cr[0], c.cr[1]);
    V::store(out, 0,
             shuffle(a, words(0, 4, -1, 1, 5, -1, 2, 6)) |
                 shuffle(cr, words(-1, -1, 0, -1, -1, 1, -1, -1)));
    V::store(out, 1,
             shuffle(a, words(-1, 3, 7, -1, -1, -1, -1, -1)) |
                 shuffle(b, words(-1, -1, -1, -1, 0, 4, -1, 1)) |
                 shuffle(cr, words(2, -1, -1, 3, -1, -1, 4, -1)));
    V::store(out, 2,
             shuffle(b, words(5, -1, 2, 6, -1, 3, 7, -1)) |
                 shuffle(cr, words(-1, 5, -1, -1, 6, -1, -1, 7)));
}

#endif

#ifdef __AVX512BW__

// With AVX-512 the components are packed as words into three registers:
// the (y, cb) of pixels 0-15, those of pixels 16-31, and every pixel's cr.
enum PACKED { Y_CB_LOW, Y_CB_HIGH, CR, NONE };

struct PACKED_WORD {
    int packed, word;
};

// Where word w of a block's stream lies in the packed registers. Lane k of
// packs32(c.y[h], c.cb[h]) holds the y of pixels 16h + 4k to 16h + 4k + 3,
// then their cb; lane k of packs32(c.cr[0], c.cr[1]) the cr of pixels 4k to
// 4k + 3, then of 16 + 4k to 16 + 4k + 3.
constexpr PACKED_WORD packed_word(int w) {
    const int pixel = w / 3, component = w % 3;
    const int half = pixel / 16, lane = pixel % 16 / 4, j = pixel % 4;
    if (component == 2) return {CR, 8 * lane + 4 * half + j};
    return {half, 8 * lane + 4 * component + j};
}

// The stream's 64-byte piece `piece` from the packed registers `first` and
// `second`, where they hold its words.
constexpr WORD_PERMUTE stream_piece(int piece, PACKED first, PACKED second) {
    WORD_PERMUTE order = {};
    for (int k = 0; k < 32; ++k) {
        const PACKED_WORD from = packed_word(32 * piece + k);
        if (from.packed != first && from.packed != second) continue;
        order.index[k] = int16_t(from.word + (from.packed == second ? 32 : 0));
        order.taken |= 1u << k;
    }
    return order;
}

// The first piece holds words of pixels 0-10 alone and the last of pixels
// 21-31, so each takes one register of (y, cb) pairs and the cr; the middle
// piece takes both registers of pairs, then its cr words in a second step.
constexpr WORD_PERMUTE STREAM_PIECE_0 = stream_piece(0, Y_CB_LOW, CR);
constexpr WORD_PERMUTE STREAM_PIECE_1 = stream_piece(1, Y_CB_LOW, Y_CB_HIGH);
constexpr WORD_PERMUTE STREAM_PIECE_1_CR = stream_piece(1, CR, NONE);
constexpr WORD_PERMUTE STREAM_PIECE_2 = stream_piece(2, Y_CB_HIGH, CR);
static_assert(STREAM_PIECE_0.taken == ~0u && STREAM_PIECE_2.taken == ~0u &&
              (STREAM_PIECE_1.taken | STREAM_PIECE_1_CR.taken) == ~0u);

template <>
inline void store_pixels<LANES_512>(const COMPONENTS<LANES_512>& c, PIXEL_YC* out) {
    using V = LANES_512;
    const V low = packs32(c.y[0], c.cb[0]), high = packs32(c.y[1], c.cb[1]);
    const V cr = packs32(c.cr[0], c.cr[1]);
    V::store(out, 0, permute(low, STREAM_PIECE_0, cr));
    V::store(out, 1, permute_into(permute(low, STREAM_PIECE_1, high), cr, STREAM_PIECE_1_CR));
    V::store(out, 2, permute(high, STREAM_PIECE_2, cr));
}

#endif

// The mask of the pixels taking part, a byte a pixel, block by block, and
// whether every pixel took part.
template <class V>
struct TAKING_PART {
    V every = V::splat32(0x01010101);  // bytewise the least of the masks

    void mark(const V rgba[2], uint8_t* block) {
        const V one_a_byte = V::splat32(0x01010101);
        const V alpha16 = packs32(srli32(rgba[0], 24), srli32(rgba[1], 24));
        // Each lane's mask twice over, so that every byte of `every` counts.
        const V part = min_u8(packus16(alpha16, alpha16), one_a_byte);
        V::store_low_halves(block, part);
        every = min_u8(every, part);
    }
    bool every_pixel() const { return movemask8(cmpeq8(every, V::zero())) == 0; }
};

#ifdef __AVX512BW__

// The same from a mask register of the pixels with alpha.
template <>
struct TAKING_PART<LANES_512> {
    __mmask32 every = ~0u;

    void mark(const LANES_512 rgba[2], uint8_t* block) {
        const __m512i alpha = _mm512_set1_epi32(int32_t(0xFF000000));
        const __mmask32 part = _mm512_kunpackw(_mm512_test_epi32_mask(rgba[1].v, alpha),
                                               _mm512_test_epi32_mask(rgba[0].v, alpha));
        const __m512i bytes = _mm512_maskz_mov_epi8(part, _mm512_set1_epi8(1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block), _mm512_castsi512_si256(bytes));
        every &= part;
    }
    bool every_pixel() const { return every == ~0u; }
};

#endif

// The whole blocks of the first n pixels, the rest left to the caller. True
// when every pixel of them takes part.
template <class V>
bool rgba_to_yc48_blocks(const PIXEL_RGBA* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part) {
    const V low_bytes = V::splat32(0x00FF00FF);
    const V one_high = pair<V>(0, 1);
    TAKING_PART<V> part;
    for (int32_t i = 0; i + V::PIXELS <= n; i += V::PIXELS) {
        prefetch_ahead<V::PIXELS * sizeof(PIXEL_RGBA)>(in + i);
        prefetch_ahead<V::PIXELS * sizeof(PIXEL_YC), 1>(out + i);
        COMPONENTS<V> c;
        V rgba[2];
        for (int h = 0; h < 2; ++h) {
            rgba[h] = V::load(in + i, h);
            const V rb = rgba[h] & low_bytes;
            const V g_1 = low_words_with(srli16(rgba[h], 8), one_high);
            c.y[h] = weigh4(rb, g_1, Y_WEIGHTS);
            c.cb[h] = weigh4(rb, g_1, CB_WEIGHTS);
            c.cr[h] = weigh4(rb, g_1, CR_WEIGHTS);
        }
        store_pixels(c, out + i);
        part.mark(rgba, taking_part + i);
    }
    return part.every_pixel();
}

// ---- From YC48 ---------------------------------------------------------------

// The (y, cb) and (cr, -) pairs of a block's pixels at `in`, as 32-bit
// lanes: each lane's pixels 0-3 in [0], 4-7 in [1] (with LANES_512, the
// block's pixels 0-15 and 16-31, in the order of its loads of RGBA pixels).
template <class V>
struct PAIRS {
    V y_cb[2], cr[2];
};

template <class V>
PAIRS<V> load_pixels(const PIXEL_YC* in) {
    const V w01 = V::load(in, 0), w23 = V::load(in, 1), w45 = V::load(in, 2);
    const V w03 = low_high(w01, w23);
    const V w14 = high_low(w01, w45);
    const V w25 = low_high(w23, w45);
    // Pixels (0, 4) are words (0, 3) as they stand, their fourth lane unused.
    const V p04 = w03;
    const V p15 = srli64(w03, 48) | slli64(w14, 16);
    const V p26 = srli64(w14, 32) | slli64(w25, 32);
    const V p37 = srli64(w25, 16);
    const V p01 = unpacklo32(p04, p15);  // y_cb 0, y_cb 1, cr 0, cr 1
    const V p23 = unpacklo32(p26, p37);
    const V p45 = unpackhi32(p04, p15);
    const V p67 = unpackhi32(p26, p37);
    return {{unpacklo64(p01, p23), unpacklo64(p45, p67)},
            {unpackhi64(p01, p23), unpackhi64(p45, p67)}};
}

#ifdef __AVX2__

// The same with AVX2's byte shuffles.
template <>
inline PAIRS<LANES_256> load_pixels<LANES_256>(const PIXEL_YC* in) {
    using V = LANES_256;
    const V w01 = V::load(in, 0), w23 = V::load(in, 1), w45 = V::load(in, 2);
    return {{shuffle(w01, words(0, 1, 3, 4, 6, 7, -1, -1)) |
                 shuffle(w23, words(-1, -1, -1, -1, -1, -1, 1, 2)),
             shuffle(w23, words(4, 5, 7, -1, -1, -1, -1, -1)) |
                 shuffle(w45, words(-1, -1, -1, 0, 2, 3, 5, 6))},
            {shuffle(w01, words(2, -1, 5, -1, -1, -1, -1, -1)) |
                 shuffle(w23, words(-1, -1, -1, -1, 0, -1, 3, -1)),
             shuffle(w23, words(6, -1, -1, -1, -1, -1, -1, -1)) |
                 shuffle(w45, words(-1, -1, 1, -1, 4, -1, 7, -1))}};
}

#endif

#ifdef __AVX512BW__

// The (y, cb) pairs, or the cr words (each twice, the high copy unused), of
// pixels 16h to 16h + 15 in order, from the stream's 64-byte pieces h and
// h + 1, which hold its words 32h to 32h + 63.
constexpr WORD_PERMUTE pixel_words(int h, bool cr) {
    WORD_PERMUTE order = {};
    for (int k = 0; k < 32; ++k) {
        const int pixel = 16 * h + k / 2;
        order.index[k] = int16_t(3 * pixel + (cr ? 2 : k % 2) - 32 * h);
    }
    return order;
}

constexpr WORD_PERMUTE Y_CB_WORDS[2] = {pixel_words(0, false), pixel_words(1, false)};
constexpr WORD_PERMUTE CR_WORDS[2] = {pixel_words(0, true), pixel_words(1, true)};

template <>
inline PAIRS<LANES_512> load_pixels<LANES_512>(const PIXEL_YC* in) {
    using V = LANES_512;
    const V piece[3] = {V::load(in, 0), V::load(in, 1), V::load(in, 2)};
    PAIRS<V> p;
    for (int h = 0; h < 2; ++h) {
        p.y_cb[h] = permute(piece[h], Y_CB_WORDS[h], piece[h + 1]);
        p.cr[h] = permute(piece[h], CR_WORDS[h], piece[h + 1]);
    }
    return p;
}

#endif

// One code of four pixels, before clamping, from their (y, cb) and (cr, 2)
// pairs: the 2 weighs in the rounding.
template <class V>
V code4(V y_cb, V cr_2, int from_cb, int from_cr) {
    const V sum = madd16_add(madd16(y_cb, pair<V>(Y_FROM, from_cb)), cr_2,
                             pair<V>(from_cr, 1 << (FROM_BITS - 2)));
    return srai32(sum, FROM_BITS);
}

// Codes of pixels 0-3 and 4-7 as RGBA with alpha 0, clamped to 0-255 by the
// saturating packs.
template <class V>
void pack_codes(const V r[2], const V g[2], const V b[2], V rgb[2]) {
    const V r_b = packus16(packs32(r[0], r[1]), packs32(b[0], b[1]));
    const V g16 = packs32(g[0], g[1]);
    const V r_g = unpacklo8(r_b, packus16(g16, g16));
    const V b_0 = unpackhi8(r_b, V::zero());
    rgb[0] = unpacklo16(r_g, b_0);
    rgb[1] = unpackhi16(r_g, b_0);
}

// The new colour with the source's alpha, or the source's four bytes where
// its alpha is 0.
template <class V>
V keep_transparent(V rgb, V source) {
    const V alpha = source & V::splat32(int32_t(0xFF000000));
    return select(cmpeq32(alpha, V::zero()), source, rgb | alpha);
}

#ifdef __AVX512BW__

// The same by a mask register of the transparent pixels.
template <>
inline LANES_512 keep_transparent<LANES_512>(LANES_512 rgb, LANES_512 source) {
    const LANES_512 alpha = LANES_512::splat32(int32_t(0xFF000000));
    const __mmask16 transparent = _mm512_testn_epi32_mask(source.v, alpha.v);
    return {_mm512_mask_mov_epi32((rgb | (source & alpha)).v, transparent, source.v)};
}

#endif

// The whole blocks of the first n pixels, the rest left to the caller. Each
// block is read before it is written, so `out` may be `source`.
template <class V>
void rgba_from_yc48_blocks(const PIXEL_YC* pixels, const PIXEL_RGBA* source, int32_t n,
                           PIXEL_RGBA* out) {
    const V two_high = pair<V>(0, 2);
    for (int32_t i = 0; i + V::PIXELS <= n; i += V::PIXELS) {
        prefetch_ahead<V::PIXELS * sizeof(PIXEL_RGBA)>(source + i);
        const PAIRS<V> p = load_pixels<V>(pixels + i);
        V r[2], g[2], b[2], rgb[2];
        for (int h = 0; h < 2; ++h) {
            const V cr_2 = low_words_with(p.cr[h], two_high);
            r[h] = code4(p.y_cb[h], cr_2, 0, R_FROM_CR);
            g[h] = code4(p.y_cb[h], cr_2, G_FROM_CB, G_FROM_CR);
            b[h] = code4(p.y_cb[h], cr_2, B_FROM_CB, 0);
        }
        pack_codes(r, g, b, rgb);
        const V s0 = V::load(source + i, 0), s1 = V::load(source + i, 1);
        V::store(out + i, 0, keep_transparent(rgb[0], s0));
        V::store(out + i, 1, keep_transparent(rgb[1], s1));
    }
}

// A kernel on registers V: the whole blocks of the n pixels, the rest by
// TAIL, the kernel of the next narrower registers.
template <class V, auto TAIL>
bool rgba_to_yc48_kernel(const PIXEL_RGBA* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part) {
    const int32_t blocks_end = n - n % V::PIXELS;
    const bool every = rgba_to_yc48_blocks<V>(in, blocks_end, out, taking_part);
    return TAIL(in + blocks_end, n - blocks_end, out + blocks_end, taking_part + blocks_end) &&
           every;
}

template <class V, auto TAIL>
void rgba_from_yc48_kernel(const PIXEL_YC* pixels, const PIXEL_RGBA* source, int32_t n,
                           PIXEL_RGBA* out) {
    const int32_t blocks_end = n - n % V::PIXELS;
    rgba_from_yc48_blocks<V>(pixels, source, blocks_end, out);
    TAIL(pixels + blocks_end, source + blocks_end, n - blocks_end, out + blocks_end);
}

}  // namespace
}  // namespace varnel
