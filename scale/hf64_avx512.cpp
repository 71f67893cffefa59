// The AVX-512 kernels: sixteen pixels a block, converted and weighed on
// 512-bit registers in the plain kernels' order, channels and components
// gathered and interleaved by word permutes, the rest left to the plain
// kernels.
//
// A translation unit of its own, built for AVX-512 F and BW with
// -ffp-contract=off, for the reasons the F16C unit gives: apart from the two
// entry points everything here lies in anonymous namespaces and no std
// template is instantiated.
#include <immintrin.h>

#include "scale/hf64_kernels.h"
#include "scale/hf64_weights.h"

namespace varnel {

namespace {

// Sixteen pixels' channels as floats, pixel k in element k.
struct CHANNELS {
    __m512 r, g, b, a;
};

// The 64-byte loads of pixels 0-7 and 8-15 of a block.
struct BLOCK {
    __m512i eights[2];
};

BLOCK load_block(const PIXEL_HF64* in) {
    return {{_mm512_loadu_si512(in), _mm512_loadu_si512(in + 8)}};
}

// Word indices for permutes across two registers, made as the unit is
// compiled: index 32 on is the second register's word 0.
struct alignas(64) WORD_INDEX {
    int16_t words[32];
};

__m512i index_of(const WORD_INDEX& i) {
    return _mm512_load_si512(i.words);
}

// Of a block's channels, word 4k + channel is pixel k's: the first and
// second named channels of every pixel in order.
constexpr WORD_INDEX channel_pair(int first, int second) {
    WORD_INDEX index = {};
    for (int k = 0; k < 16; ++k) {
        index.words[k] = int16_t(4 * k + first);
        index.words[16 + k] = int16_t(4 * k + second);
    }
    return index;
}

constexpr WORD_INDEX RED_GREEN = channel_pair(0, 1);
constexpr WORD_INDEX BLUE_ALPHA = channel_pair(2, 3);

// Each channel's sixteen halves gathered, then taken to floats.
CHANNELS channels_of(const BLOCK& block) {
    const __m512i rg =
        _mm512_permutex2var_epi16(block.eights[0], index_of(RED_GREEN), block.eights[1]);
    const __m512i ba =
        _mm512_permutex2var_epi16(block.eights[0], index_of(BLUE_ALPHA), block.eights[1]);
    return {_mm512_cvtph_ps(_mm512_castsi512_si256(rg)),
            _mm512_cvtph_ps(_mm512_extracti64x4_epi64(rg, 1)),
            _mm512_cvtph_ps(_mm512_castsi512_si256(ba)),
            _mm512_cvtph_ps(_mm512_extracti64x4_epi64(ba, 1))};
}

__mmask16 finite(__m512 x) {
    return _mm512_cmp_ps_mask(_mm512_abs_ps(x), _mm512_castsi512_ps(_mm512_set1_epi32(0x7F800000)),
                              _CMP_LT_OQ);
}

__m512 weigh(const FLOAT_WEIGHTS& w, __m512 r, __m512 g, __m512 b) {
    return _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(r, _mm512_set1_ps(2 * w.r)),
                                       _mm512_mul_ps(g, _mm512_set1_ps(2 * w.g))),
                         _mm512_mul_ps(b, _mm512_set1_ps(2 * w.b)));
}

// From twice the component, exactly twice the plain kernel's sum: clamped to
// twice the 16-bit range, truncated, and halved with halves away from zero.
// Of twice a value, the truncation k gives the value rounded so as
// (k + 1) >> 1 at or above 0 and k >> 1 below.
__m512i component_of(__m512 twice, __mmask16 taking_part) {
    twice = _mm512_min_ps(_mm512_max_ps(twice, _mm512_set1_ps(2 * HF_LOWEST)),
                          _mm512_set1_ps(2 * HF_HIGHEST));
    const __m512i k = _mm512_cvttps_epi32(twice);
    const __m512i up =
        _mm512_add_epi32(_mm512_add_epi32(k, _mm512_srai_epi32(k, 31)), _mm512_set1_epi32(1));
    return _mm512_maskz_mov_epi32(taking_part, _mm512_srai_epi32(up, 1));
}

struct WIDE_COMPONENTS {
    __m512i y, cb, cr;
};

// The components, and which pixels take part: alpha above 0 and finite, and
// luma finite, which it is exactly when red, green and blue are, every
// weight being other than 0 and no finite half large enough to overflow.
WIDE_COMPONENTS yc48_of(const CHANNELS& c, __mmask16* taking_part) {
    const __m512 inverse = _mm512_div_ps(_mm512_set1_ps(1.0f), c.a);
    const __m512 r = _mm512_mul_ps(c.r, inverse), g = _mm512_mul_ps(c.g, inverse),
                 b = _mm512_mul_ps(c.b, inverse);
    const __m512 y = weigh(HF_Y, r, g, b);
    *taking_part =
        finite(c.a) & finite(y) & _mm512_cmp_ps_mask(c.a, _mm512_setzero_ps(), _CMP_GT_OQ);
    return {component_of(y, *taking_part), component_of(weigh(HF_CB, r, g, b), *taking_part),
            component_of(weigh(HF_CR, r, g, b), *taking_part)};
}

// The YC48 stream of sixteen pixels, 48 words, by where each word lies in
// (y 0-15, cb 0-15) and (cr 0-15): its first 32 words and its last 16.
constexpr WORD_INDEX stream_piece(int first_word) {
    WORD_INDEX index = {};
    for (int k = 0; k < 32 && first_word + k < 48; ++k) {
        const int word = first_word + k, pixel = word / 3, component = word % 3;
        index.words[k] = int16_t(component == 0 ? pixel : component == 1 ? 16 + pixel : 32 + pixel);
    }
    return index;
}

constexpr WORD_INDEX STREAM_FIRST = stream_piece(0);
constexpr WORD_INDEX STREAM_LAST = stream_piece(32);

void store_wide(const WIDE_COMPONENTS& c, PIXEL_YC* out) {
    const __m512i y_cb = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi32_epi16(c.y)),
                                            _mm512_cvtepi32_epi16(c.cb), 1);
    const __m512i cr = _mm512_castsi256_si512(_mm512_cvtepi32_epi16(c.cr));
    auto* bytes = reinterpret_cast<char*>(out);
    _mm512_storeu_si512(bytes, _mm512_permutex2var_epi16(y_cb, index_of(STREAM_FIRST), cr));
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(bytes + 64),
        _mm512_castsi512_si256(_mm512_permutex2var_epi16(y_cb, index_of(STREAM_LAST), cr)));
}

// Of the 48-word stream, every third word from `first`.
constexpr WORD_INDEX every_third(int first) {
    WORD_INDEX index = {};
    for (int k = 0; k < 16; ++k)
        index.words[k] = int16_t(first + 3 * k);
    return index;
}

constexpr WORD_INDEX Y_WORDS = every_third(0);
constexpr WORD_INDEX CB_WORDS = every_third(1);
constexpr WORD_INDEX CR_WORDS = every_third(2);

WIDE_COMPONENTS load_wide(const PIXEL_YC* pixels) {
    const auto* bytes = reinterpret_cast<const char*>(pixels);
    const __m512i first = _mm512_loadu_si512(bytes);
    const __m512i last =
        _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 64)));
    const auto component = [&](const WORD_INDEX& words) {
        return _mm512_cvtepi16_epi32(
            _mm512_castsi512_si256(_mm512_permutex2var_epi16(first, index_of(words), last)));
    };
    return {component(Y_WORDS), component(CB_WORDS), component(CR_WORDS)};
}

__m512i joined(__m256i low, __m256i high) {
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

// Sixteen pixels from their channels' halves in pixel order: pixels 0-7 in
// the first register, 8-15 in the second.
void pixels_of(__m256i r, __m256i g, __m256i b, __m256i a, __m512i* eights) {
    // Each 128-bit lane interleaves its own: lane 0 pixels 0-7, lane 1 8-15.
    const __m256i rg_low = _mm256_unpacklo_epi16(r, g), ba_low = _mm256_unpacklo_epi16(b, a);
    const __m256i rg_high = _mm256_unpackhi_epi16(r, g), ba_high = _mm256_unpackhi_epi16(b, a);
    const __m256i p01 = _mm256_unpacklo_epi32(rg_low, ba_low);    // 0, 1 | 8, 9
    const __m256i p23 = _mm256_unpackhi_epi32(rg_low, ba_low);    // 2, 3 | 10, 11
    const __m256i p45 = _mm256_unpacklo_epi32(rg_high, ba_high);  // 4, 5 | 12, 13
    const __m256i p67 = _mm256_unpackhi_epi32(rg_high, ba_high);  // 6, 7 | 14, 15
    eights[0] = joined(_mm256_permute2x128_si256(p01, p23, 0x20),
                       _mm256_permute2x128_si256(p45, p67, 0x20));
    eights[1] = joined(_mm256_permute2x128_si256(p01, p23, 0x31),
                       _mm256_permute2x128_si256(p45, p67, 0x31));
}

constexpr int32_t BLOCK_PIXELS = 16;

}  // namespace

bool hf64_to_yc48_avx512(const PIXEL_HF64* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part) {
    __mmask16 every = 0xFFFF;
    int32_t i = 0;
    for (; i + BLOCK_PIXELS <= n; i += BLOCK_PIXELS) {
        const CHANNELS c = channels_of(load_block(in + i));
        __mmask16 part;
        store_wide(yc48_of(c, &part), out + i);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(taking_part + i),
            _mm512_castsi512_si128(_mm512_maskz_mov_epi8(__mmask64(part), _mm512_set1_epi8(1))));
        every &= part;
    }
    const bool rest = hf64_to_yc48_plain(in + i, n - i, out + i, taking_part + i);
    return rest && every == 0xFFFF;
}

void hf64_from_yc48_avx512(const PIXEL_YC* pixels, const PIXEL_YC* before_values,
                           const uint8_t* taking_part, const PIXEL_HF64* source, int32_t n,
                           PIXEL_HF64* out) {
    int32_t i = 0;
    for (; i + BLOCK_PIXELS <= n; i += BLOCK_PIXELS) {
        const WIDE_COMPONENTS before = load_wide(before_values + i), after = load_wide(pixels + i);
        const __m512i part_bytes = _mm512_cvtepu8_epi32(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(taking_part + i)));
        const __mmask16 keep = _mm512_testn_epi32_mask(part_bytes, part_bytes) |
                               (_mm512_cmpeq_epi32_mask(before.y, after.y) &
                                _mm512_cmpeq_epi32_mask(before.cb, after.cb) &
                                _mm512_cmpeq_epi32_mask(before.cr, after.cr));
        const BLOCK block = load_block(source + i);
        if (keep == 0xFFFF) {
            // Every pixel keeps its bits: nothing to convert.
            if (out != source) {
                _mm512_storeu_si512(out + i, block.eights[0]);
                _mm512_storeu_si512(out + i + 8, block.eights[1]);
            }
            continue;
        }
        const __m512 alpha = _mm512_cvtph_ps(_mm512_extracti64x4_epi64(
            _mm512_permutex2var_epi16(block.eights[0], index_of(BLUE_ALPHA), block.eights[1]), 1));

        const __m512 y = _mm512_mul_ps(_mm512_cvtepi32_ps(after.y), _mm512_set1_ps(HF_FROM_Y));
        const __m512 cb = _mm512_cvtepi32_ps(after.cb), cr = _mm512_cvtepi32_ps(after.cr);
        const __m512 r = _mm512_add_ps(y, _mm512_mul_ps(cr, _mm512_set1_ps(HF_R_FROM_CR)));
        const __m512 g =
            _mm512_add_ps(_mm512_add_ps(y, _mm512_mul_ps(cb, _mm512_set1_ps(HF_G_FROM_CB))),
                          _mm512_mul_ps(cr, _mm512_set1_ps(HF_G_FROM_CR)));
        const __m512 b = _mm512_add_ps(y, _mm512_mul_ps(cb, _mm512_set1_ps(HF_B_FROM_CB)));
        const auto half = [&](__m512 v) {
            return _mm512_cvtps_ph(_mm512_mul_ps(_mm512_max_ps(v, _mm512_setzero_ps()), alpha),
                                   _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        };
        __m512i fresh[2];
        pixels_of(half(r), half(g), half(b),
                  _mm512_cvtps_ph(alpha, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC), fresh);
        _mm512_storeu_si512(out + i,
                            _mm512_mask_mov_epi64(fresh[0], __mmask8(keep), block.eights[0]));
        _mm512_storeu_si512(out + i + 8,
                            _mm512_mask_mov_epi64(fresh[1], __mmask8(keep >> 8), block.eights[1]));
    }
    hf64_from_yc48_plain(pixels + i, before_values + i, taking_part + i, source + i, n - i,
                         out + i);
}

}  // namespace varnel
