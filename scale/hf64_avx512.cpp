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

#include "reduce/prefetch.h"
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

// A block's halves by channel: red in words 0-15 and green in 16-31 of the
// first register, blue and alpha likewise in the second.
struct GATHERED {
    __m512i red_green, blue_alpha;
};

GATHERED gathered(const BLOCK& block) {
    return {_mm512_permutex2var_epi16(block.eights[0], index_of(RED_GREEN), block.eights[1]),
            _mm512_permutex2var_epi16(block.eights[0], index_of(BLUE_ALPHA), block.eights[1])};
}

__m256i alpha_halves(const GATHERED& g) {
    return _mm512_extracti64x4_epi64(g.blue_alpha, 1);
}

// Whether every pixel's alpha is exactly 1.0: x / 1 and x * 1 are exact, so
// such a block leaves out the un-premultiply and the premultiply with the
// same bits.
constexpr uint16_t HALF_ONE = 0x3C00;

bool opaque(const GATHERED& g) {
    return _mm512_cmpeq_epi16_mask(g.blue_alpha, _mm512_set1_epi16(int16_t(HALF_ONE))) >> 16 ==
           0xFFFF;
}

CHANNELS channels_of(const GATHERED& g) {
    return {_mm512_cvtph_ps(_mm512_castsi512_si256(g.red_green)),
            _mm512_cvtph_ps(_mm512_extracti64x4_epi64(g.red_green, 1)),
            _mm512_cvtph_ps(_mm512_castsi512_si256(g.blue_alpha)),
            _mm512_cvtph_ps(alpha_halves(g))};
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

// From twice the component, exactly twice the plain kernel's sum: truncated
// and halved with halves away from zero. Of twice a value, the truncation k
// gives the value rounded so as (k + 1) >> 1 at or above 0 and k >> 1 below.
// Only the top is clamped before the truncation, which takes everything at
// or beyond 2^31 in either direction to -2^31; the store saturates the rest
// to the 16-bit range.
__m512i component_of(__m512 twice, __mmask16 taking_part) {
    const __m512i k = _mm512_cvttps_epi32(_mm512_min_ps(twice, _mm512_set1_ps(2 * HF_HIGHEST)));
    const __m512i up =
        _mm512_add_epi32(_mm512_add_epi32(k, _mm512_srai_epi32(k, 31)), _mm512_set1_epi32(1));
    return _mm512_maskz_srai_epi32(taking_part, up, 1);
}

struct WIDE_COMPONENTS {
    __m512i y, cb, cr;
};

// The components of un-premultiplied channels, and which pixels take part:
// those whose alpha does (`alpha_part`) and whose luma is finite, which it is
// exactly when red, green and blue are, every weight being other than 0 and
// no finite half large enough to overflow.
WIDE_COMPONENTS weighed(__m512 r, __m512 g, __m512 b, __mmask16 alpha_part,
                        __mmask16* taking_part) {
    const __m512 y = weigh(HF_Y, r, g, b);
    *taking_part = alpha_part & finite(y);
    return {component_of(y, *taking_part), component_of(weigh(HF_CB, r, g, b), *taking_part),
            component_of(weigh(HF_CR, r, g, b), *taking_part)};
}

// Alpha takes part above 0 and finite.
WIDE_COMPONENTS yc48_of(const GATHERED& g, __mmask16* taking_part) {
    const CHANNELS c = channels_of(g);
    if (opaque(g)) return weighed(c.r, c.g, c.b, 0xFFFF, taking_part);
    const __m512 inverse = _mm512_div_ps(_mm512_set1_ps(1.0f), c.a);
    return weighed(
        _mm512_mul_ps(c.r, inverse), _mm512_mul_ps(c.g, inverse), _mm512_mul_ps(c.b, inverse),
        finite(c.a) & _mm512_cmp_ps_mask(c.a, _mm512_setzero_ps(), _CMP_GT_OQ), taking_part);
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
    const __m512i y_cb = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtsepi32_epi16(c.y)),
                                            _mm512_cvtsepi32_epi16(c.cb), 1);
    const __m512i cr = _mm512_castsi256_si512(_mm512_cvtsepi32_epi16(c.cr));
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

// Of red and green's halves joined in one register and blue and alpha's in
// another, pixels `first` to `first` + 7 in pixel order.
constexpr WORD_INDEX pixel_words(int first) {
    WORD_INDEX index = {};
    for (int k = 0; k < 8; ++k)
        for (int channel = 0; channel < 4; ++channel)
            index.words[4 * k + channel] =
                int16_t(32 * (channel / 2) + 16 * (channel % 2) + first + k);
    return index;
}

constexpr WORD_INDEX FIRST_EIGHT = pixel_words(0);
constexpr WORD_INDEX LAST_EIGHT = pixel_words(8);

// Sixteen pixels from their channels' halves in pixel order: pixels 0-7 in
// the first register, 8-15 in the second.
void pixels_of(__m256i r, __m256i g, __m256i b, __m256i a, __m512i* eights) {
    const __m512i rg = joined(r, g), ba = joined(b, a);
    eights[0] = _mm512_permutex2var_epi16(rg, index_of(FIRST_EIGHT), ba);
    eights[1] = _mm512_permutex2var_epi16(rg, index_of(LAST_EIGHT), ba);
}

constexpr int32_t BLOCK_PIXELS = 16;

}  // namespace

bool hf64_to_yc48_avx512(const PIXEL_HF64* in, int32_t n, PIXEL_YC* out, uint8_t* taking_part) {
    __mmask16 every = 0xFFFF;
    int32_t i = 0;
    for (; i + BLOCK_PIXELS <= n; i += BLOCK_PIXELS) {
        prefetch_ahead<BLOCK_PIXELS * sizeof(PIXEL_HF64)>(in + i);
        prefetch_ahead<BLOCK_PIXELS * sizeof(PIXEL_YC), 1>(out + i);
        __mmask16 part;
        store_wide(yc48_of(gathered(load_block(in + i)), &part), out + i);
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
        prefetch_ahead<BLOCK_PIXELS * sizeof(PIXEL_HF64)>(source + i);
        prefetch_ahead<BLOCK_PIXELS * sizeof(PIXEL_YC)>(before_values + i);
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
        const GATHERED channels = gathered(block);
        const __m256i alpha = alpha_halves(channels);

        const __m512 y = _mm512_mul_ps(_mm512_cvtepi32_ps(after.y), _mm512_set1_ps(HF_FROM_Y));
        const __m512 cb = _mm512_cvtepi32_ps(after.cb), cr = _mm512_cvtepi32_ps(after.cr);
        __m512 r = _mm512_max_ps(_mm512_add_ps(y, _mm512_mul_ps(cr, _mm512_set1_ps(HF_R_FROM_CR))),
                                 _mm512_setzero_ps());
        __m512 g = _mm512_max_ps(
            _mm512_add_ps(_mm512_add_ps(y, _mm512_mul_ps(cb, _mm512_set1_ps(HF_G_FROM_CB))),
                          _mm512_mul_ps(cr, _mm512_set1_ps(HF_G_FROM_CR))),
            _mm512_setzero_ps());
        __m512 b = _mm512_max_ps(_mm512_add_ps(y, _mm512_mul_ps(cb, _mm512_set1_ps(HF_B_FROM_CB))),
                                 _mm512_setzero_ps());
        if (!opaque(channels)) {
            const __m512 a = _mm512_cvtph_ps(alpha);
            r = _mm512_mul_ps(r, a);
            g = _mm512_mul_ps(g, a);
            b = _mm512_mul_ps(b, a);
        }
        const auto half = [](__m512 v) {
            return _mm512_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        };
        __m512i fresh[2];
        pixels_of(half(r), half(g), half(b), alpha, fresh);
        _mm512_storeu_si512(out + i,
                            _mm512_mask_mov_epi64(fresh[0], __mmask8(keep), block.eights[0]));
        _mm512_storeu_si512(out + i + 8,
                            _mm512_mask_mov_epi64(fresh[1], __mmask8(keep >> 8), block.eights[1]));
    }
    hf64_from_yc48_plain(pixels + i, before_values + i, taking_part + i, source + i, n - i,
                         out + i);
}

}  // namespace varnel
