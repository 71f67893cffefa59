// Pixels read as 32-bit words, each holding two components of the flat
// sequence y cb cr y cb cr ...: two pixels are three words, with fewer loads
// than six 16-bit ones. The words split as a little-endian machine lays them
// out.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "reduce/counting.h"

namespace varnel {

static_assert(std::endian::native == std::endian::little);

// Private to each unit that includes it: the AVX2 kernels' unit, compiled
// for AVX2, includes it too, and an inline function it emitted could
// otherwise stand in for another unit's copy on a processor without AVX2.
namespace {

// The component (0 y, 1 cb, 2 cr) of the low and the high half of word k.
constexpr int low_component(int k) {
    return 2 * k % 3;
}
constexpr int high_component(int k) {
    return (2 * k + 1) % 3;
}

// Word k from `pixels` on.
inline uint32_t load_word(const PIXEL_YC* pixels, int k) {
    uint32_t w;
    std::memcpy(&w, reinterpret_cast<const char*>(pixels) + 4 * k, sizeof w);
    return w;
}

// The halves' 16-bit patterns, as tables indexed by value take them.
inline uint32_t low_half(uint32_t w) {
    return w & 0xFFFF;
}
inline uint32_t high_half(uint32_t w) {
    return w >> 16;
}

// A component's table (0 y, 1 cb, 2 cr) within VALUE_COUNTS or REMAP_TABLES,
// reached from the tables' one address: three table pointers would hold three
// of a 32-bit build's seven registers.
template <int COMPONENT, class TABLES>
auto* component_table(TABLES* tables) {
    using ELEMENT = std::remove_reference_t<decltype(tables->y[0])>;
    using BYTE = std::conditional_t<std::is_const_v<TABLES>, const char, char>;
    constexpr size_t offsets[3] = {offsetof(TABLES, y), offsetof(TABLES, cb), offsetof(TABLES, cr)};
    return reinterpret_cast<ELEMENT*>(reinterpret_cast<BYTE*>(tables) + offsets[COMPONENT]);
}

}  // namespace

}  // namespace varnel
