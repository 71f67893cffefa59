#include "reduce/remap.h"

#include "reduce/pixel_words.h"
#include "reduce/runs.h"

namespace varnel {

namespace {

template <int K>
uint32_t remap_word(uint32_t w, const REMAP_TABLES& remap) {
    return word_of(component_table<low_component(K)>(&remap)[low_half(w)],
                   component_table<high_component(K)>(&remap)[high_half(w)]);
}

// With STORE, the store slot gets a copy: a test outside the loop, not in it.
template <bool STORE>
void remap_words(PIXEL_YC* pixels, int32_t n, const REMAP_TABLES& remap, PIXEL_YC* store) {
    for (int32_t i = 0; i + 2 <= n; i += 2) {
        const uint32_t w0 = remap_word<0>(load_word(pixels + i, 0), remap);
        const uint32_t w1 = remap_word<1>(load_word(pixels + i, 1), remap);
        const uint32_t w2 = remap_word<2>(load_word(pixels + i, 2), remap);
        store_word(pixels + i, 0, w0);
        store_word(pixels + i, 1, w1);
        store_word(pixels + i, 2, w2);
        if constexpr (STORE) {
            store_word(store + i, 0, w0);
            store_word(store + i, 1, w1);
            store_word(store + i, 2, w2);
        }
    }
}

}  // namespace

void remap_frame(PIXEL_YC* pixels, const uint8_t* taking_part, int32_t n, const REMAP_TABLES& remap,
                 PIXEL_YC* store) {
    if (!taking_part) return remap_pixels_words(pixels, n, remap, store);
    for_each_run(
        n, [taking_part](int32_t i) { return taking_part[i] != 0; },
        [&](int32_t begin, int32_t end) {
            remap_pixels_words(pixels + begin, end - begin, remap, store ? store + begin : nullptr);
        },
        [&](int32_t i) {
            if (store) store[i] = pixels[i];
        });
}

void remap_pixels_c(PIXEL_YC* pixels, int32_t n, const REMAP_TABLES& remap, PIXEL_YC* store) {
    for (int32_t i = 0; i < n; ++i) {
        pixels[i] = remap_pixel(remap, pixels[i]);
        if (store) store[i] = pixels[i];
    }
}

void remap_pixels_words(PIXEL_YC* pixels, int32_t n, const REMAP_TABLES& remap, PIXEL_YC* store) {
    if (store) {
        remap_words<true>(pixels, n, remap, store);
    } else {
        remap_words<false>(pixels, n, remap, nullptr);
    }
    const int32_t done = n - n % 2;
    remap_pixels_c(pixels + done, n - done, remap, store ? store + done : nullptr);
}

}  // namespace varnel
