#include "reduce/code_hold_kernels.h"

#include "reduce/hold_rule.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace varnel {

namespace {

constexpr uint32_t NO_RANGE = 1 << 8;  // lowest 1, highest 0

// One component's table and planes from its remapping, values and threshold;
// whether its codes can be close at all. The range of stored codes close to a
// value only moves up as the value does, so both of its ends are found in one
// sweep.
bool build_component(const uint8_t* remap, const int16_t* values, int threshold, uint32_t* table,
                     CODE_HOLD_PLANES* planes) {
    uint32_t range[CODE_COUNT];
    int lowest = 0, end = 0;
    for (int code = 0; code < CODE_COUNT; ++code) {
        const int value = values[code];
        while (lowest < CODE_COUNT && values[lowest] < value &&
               !within_threshold(value, values[lowest], threshold))
            ++lowest;
        end = end > lowest ? end : lowest;
        while (end < CODE_COUNT && within_threshold(value, values[end], threshold))
            ++end;
        range[code] = end > lowest ? uint32_t(lowest) << 8 | uint32_t(end - 1) << 16 : NO_RANGE;
        planes->lowest_close[code] = uint8_t(lowest);
    }
    for (int code = 0; code < CODE_COUNT; ++code) {
        table[code] = remap[code] | range[remap[code]];
        planes->fresh[code] = remap[code];
    }
    // A threshold above 0 has every code close to itself, one of 0 or less
    // none close to any: code 0 tells which.
    return range[0] != NO_RANGE;
}

uint32_t in_range(uint32_t entry, uint32_t stored) {
    return (stored >= (entry >> 8 & 0xFF)) & (stored <= entry >> 16);
}

void put(CODE_PIXELS to, int32_t i, uint8_t y, uint8_t cb, uint8_t cr) {
    to.y[i] = y;
    to.cb[i] = cb;
    to.cr[i] = cr;
}

}  // namespace

void build_code_hold_tables(const CODE_REMAP& remap, const CODE_VALUES& values,
                            const REDUCE_SETTINGS& s, CODE_HOLD_TABLES* tables) {
    const bool y = build_component(remap.y, values.y, s.threshold_y, tables->y, &tables->planes[0]);
    const bool cb =
        build_component(remap.cb, values.cb, s.threshold_cb, tables->cb, &tables->planes[1]);
    const bool cr =
        build_component(remap.cr, values.cr, s.threshold_cr, tables->cr, &tables->planes[2]);
    tables->none_held = !(y && cb && cr);
}

int32_t hold_code_pixels_by_values(CODE_PIXELS pixels, CODE_PIXELS out, CODE_PIXELS before,
                                   int32_t n, const CODE_REMAP& remap, const CODE_VALUES& values,
                                   const REDUCE_SETTINGS& s) {
    int32_t held = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t y = remap.y[pixels.y[i]], cb = remap.cb[pixels.cb[i]],
                      cr = remap.cr[pixels.cr[i]];
        const bool hold =
            within_threshold(values.y[y], values.y[before.y[i]], s.threshold_y) &&
            within_threshold(values.cb[cb], values.cb[before.cb[i]], s.threshold_cb) &&
            within_threshold(values.cr[cr], values.cr[before.cr[i]], s.threshold_cr);
        if (hold) {
            put(pixels, i, before.y[i], before.cb[i], before.cr[i]);
        } else {
            put(pixels, i, y, cb, cr);
        }
        put(out, i, pixels.y[i], pixels.cb[i], pixels.cr[i]);
        held += hold;
    }
    return held;
}

// Branch-free: on a noisy frame whether a pixel is held is unpredictable.
int32_t hold_code_pixels_plain(CODE_PIXELS pixels, CODE_PIXELS out, CODE_PIXELS before, int32_t n,
                               const CODE_HOLD_TABLES& t) {
    int32_t held = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t ey = t.y[pixels.y[i]], ecb = t.cb[pixels.cb[i]], ecr = t.cr[pixels.cr[i]];
        const uint32_t sy = before.y[i], scb = before.cb[i], scr = before.cr[i];
        const uint32_t hold = in_range(ey, sy) & in_range(ecb, scb) & in_range(ecr, scr);
        const uint32_t keep = hold - 1;  // all ones where the fresh codes stay
        const uint8_t y = uint8_t((ey & keep) | (sy & ~keep));
        const uint8_t cb = uint8_t((ecb & keep) | (scb & ~keep));
        const uint8_t cr = uint8_t((ecr & keep) | (scr & ~keep));
        put(pixels, i, y, cb, cr);
        put(out, i, y, cb, cr);
        held += int32_t(hold);
    }
    return held;
}

#ifdef __SSE2__

namespace {

constexpr int LANES = 16;

// Sixteen table entries as three registers of bytes: the remapped codes and
// the lowest and highest stored codes that hold.
struct ENTRY_BYTES {
    __m128i fresh, lowest, highest;
};

// The entries of every STEP-th of sixteen codes, looked up one by one (SSE2
// has no byte gather), split into their bytes and each repeated STEP times:
// neighbours that share a code share its look-up.
template <int STEP>
[[gnu::always_inline]] inline ENTRY_BYTES look_up(const uint8_t* codes, const uint32_t* table) {
    constexpr int REGISTERS = LANES / STEP / 4;
    __m128i entries[REGISTERS];
    for (int k = 0; k < REGISTERS; ++k) {
        const uint8_t* c = codes + 4 * k * STEP;
        entries[k] = _mm_setr_epi32(int(table[c[0]]), int(table[c[STEP]]), int(table[c[2 * STEP]]),
                                    int(table[c[3 * STEP]]));
    }
    const auto bytes = [&](int shift) {
        const __m128i low_byte = _mm_set1_epi32(0xFF);
        __m128i words[REGISTERS];
        for (int k = 0; k < REGISTERS; ++k)
            words[k] = _mm_and_si128(_mm_srli_epi32(entries[k], shift), low_byte);
        if constexpr (STEP == 1) {
            return _mm_packus_epi16(_mm_packs_epi32(words[0], words[1]),
                                    _mm_packs_epi32(words[2], words[3]));
        } else {
            const __m128i half = _mm_packs_epi32(words[0], words[1]);
            const __m128i packed = _mm_packus_epi16(half, half);
            return _mm_unpacklo_epi8(packed, packed);
        }
    };
    return {bytes(0), bytes(8), bytes(16)};
}

// Whether every code at an even lane equals the next one in both registers.
bool pairs_repeat(__m128i a, __m128i b) {
    const __m128i same = _mm_and_si128(_mm_cmpeq_epi8(a, _mm_srli_si128(a, 1)),
                                       _mm_cmpeq_epi8(b, _mm_srli_si128(b, 1)));
    return (_mm_movemask_epi8(same) & 0x5555) == 0x5555;
}

// All ones in the lanes where the stored code lies in the entry's range.
__m128i in_ranges(const ENTRY_BYTES& e, __m128i stored) {
    return _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(stored, e.lowest), stored),
                         _mm_cmpeq_epi8(_mm_min_epu8(stored, e.highest), stored));
}

}  // namespace

int32_t hold_code_pixels_sse2(CODE_PIXELS pixels, CODE_PIXELS out, CODE_PIXELS before, int32_t n,
                              const CODE_HOLD_TABLES& t) {
    uint8_t* const codes[3] = {pixels.y, pixels.cb, pixels.cr};
    uint8_t* const stores[3] = {out.y, out.cb, out.cr};
    const uint8_t* const stored_codes[3] = {before.y, before.cb, before.cr};
    const uint32_t* const tables[3] = {t.y, t.cb, t.cr};
    // Each lane of a held pixel adds 1 to one of two 64-bit sums.
    __m128i held_sums = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    int32_t i = 0;
    for (; i + LANES <= n; i += LANES) {
        ENTRY_BYTES e[3];
        e[0] = look_up<1>(codes[0] + i, tables[0]);
        // Chroma is often shared by pairs of neighbours.
        if (pairs_repeat(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes[1] + i)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes[2] + i)))) {
            e[1] = look_up<2>(codes[1] + i, tables[1]);
            e[2] = look_up<2>(codes[2] + i, tables[2]);
        } else {
            e[1] = look_up<1>(codes[1] + i, tables[1]);
            e[2] = look_up<1>(codes[2] + i, tables[2]);
        }
        __m128i stored[3];
        __m128i hold = _mm_set1_epi8(-1);
        for (int c = 0; c < 3; ++c) {
            stored[c] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored_codes[c] + i));
            hold = _mm_and_si128(hold, in_ranges(e[c], stored[c]));
        }
        for (int c = 0; c < 3; ++c) {
            const __m128i o = _mm_xor_si128(
                e[c].fresh, _mm_and_si128(_mm_xor_si128(e[c].fresh, stored[c]), hold));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(codes[c] + i), o);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(stores[c] + i), o);
        }
        held_sums =
            _mm_add_epi64(held_sums, _mm_sad_epu8(_mm_and_si128(hold, one), _mm_setzero_si128()));
    }
    const int32_t held = int32_t(_mm_cvtsi128_si32(held_sums) +
                                 _mm_cvtsi128_si32(_mm_unpackhi_epi64(held_sums, held_sums)));
    const auto from = [i](CODE_PIXELS p) { return CODE_PIXELS{p.y + i, p.cb + i, p.cr + i}; };
    return held + hold_code_pixels_plain(from(pixels), from(out), from(before), n - i, t);
}

#endif

namespace {

// Chosen once, as the program or module loads.
const CODE_HOLD_KERNEL& CHOSEN_CODE_HOLD = fastest_kernel(CODE_HOLD_KERNELS);

}  // namespace

int32_t hold_code_pixels(CODE_PIXELS pixels, CODE_PIXELS out, CODE_PIXELS before, int32_t n,
                         const CODE_HOLD_TABLES& tables) {
    return CHOSEN_CODE_HOLD.hold(pixels, out, before, n, tables);
}

void remap_code_pixels(CODE_PIXELS pixels, CODE_PIXELS out, int32_t n, const CODE_REMAP& remap) {
    for (int32_t i = 0; i < n; ++i) {
        put(pixels, i, remap.y[pixels.y[i]], remap.cb[pixels.cb[i]], remap.cr[pixels.cr[i]]);
        put(out, i, pixels.y[i], pixels.cb[i], pixels.cr[i]);
    }
}

}  // namespace varnel
