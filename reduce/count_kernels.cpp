#include "reduce/count_kernels.h"

#include "reduce/pixel_words.h"
#include "reduce/runs.h"

namespace varnel {

namespace {

template <int K>
void count_word(uint32_t w, VALUE_COUNTS* counts) {
    ++component_table<low_component(K)>(counts)[low_half(w)];
    ++component_table<high_component(K)>(counts)[high_half(w)];
}

// Chosen once, as the program or module loads.
const COUNT_KERNEL& CHOSEN_COUNT = fastest_kernel(COUNT_KERNELS);

}  // namespace

void add_values(const PIXEL_YC* pixels, const uint8_t* taking_part, int32_t n,
                VALUE_COUNTS* counts) {
    if (!taking_part) return CHOSEN_COUNT.add(pixels, n, counts);
    for_each_run(
        n, [taking_part](int32_t i) { return taking_part[i] != 0; },
        [&](int32_t begin, int32_t end) { CHOSEN_COUNT.add(pixels + begin, end - begin, counts); },
        [](int32_t) {});
}

void add_value_counts_plain(const PIXEL_YC* pixels, int32_t n, VALUE_COUNTS* counts) {
    for (int32_t i = 0; i < n; ++i) {
        ++counts->y[uint16_t(pixels[i].y)];
        ++counts->cb[uint16_t(pixels[i].cb)];
        ++counts->cr[uint16_t(pixels[i].cr)];
    }
}

void add_value_counts_words(const PIXEL_YC* pixels, int32_t n, VALUE_COUNTS* counts) {
    int32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        // The counts may alias the pixels as far as the compiler knows: the
        // words are read before the first count is written, or each load
        // would wait for the stores before it.
        const uint32_t w0 = load_word(pixels + i, 0);
        const uint32_t w1 = load_word(pixels + i, 1);
        const uint32_t w2 = load_word(pixels + i, 2);
        count_word<0>(w0, counts);
        count_word<1>(w1, counts);
        count_word<2>(w2, counts);
    }
    add_value_counts_plain(pixels + i, n - i, counts);
}

}  // namespace varnel
