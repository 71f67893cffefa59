// The remap of a plane of codes, each kernel held to the plain one: codes on
// both sides of the top bit that chooses a table's half, tables that send
// codes across it, and lengths around the 64-code steps, whose last codes go
// under a mask that must neither read nor write past the plane.
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include "scale/yc48_codes_kernels.h"
#include "tests/support/kernel_tests.h"

namespace {

using namespace varnel;

using CodeRemapKernels = KernelTest<CODE_REMAP_KERNEL>;

TEST_P(CodeRemapKernels, GiveThePlainKernelsBytes) {
    std::mt19937 rng(7);
    std::vector<uint8_t> identity(256), reversed(256), random(256);
    std::iota(identity.begin(), identity.end(), 0);
    std::iota(reversed.rbegin(), reversed.rend(), 0);
    for (uint8_t& code : random)
        code = uint8_t(rng());
    const std::vector<uint8_t>* tables[] = {&identity, &reversed, &random};
    for (const size_t n : {size_t(0), size_t(1), size_t(63), size_t(64), size_t(65), size_t(255),
                           size_t(256), size_t(1000), size_t(100003)}) {
        // Every code in turn first, then random ones, each plane its own
        // allocation so that a read or write past it is the sanitizers' to see.
        std::vector<uint8_t> in(n);
        for (size_t i = 0; i < n; ++i)
            in[i] = i < 256 ? uint8_t(i) : uint8_t(rng());
        for (const std::vector<uint8_t>* table : tables) {
            SCOPED_TRACE(testing::Message() << n << " codes, table " << table - tables[0]);
            std::vector<uint8_t> plain(n), fast(n);
            remap_codes_plain(in.data(), n, table->data(), plain.data());
            GetParam().remap(in.data(), n, table->data(), fast.data());
            ASSERT_EQ(fast, plain);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Simd, CodeRemapKernels, kernels_beside_plain(CODE_REMAP_KERNELS),
                         KIND_NAME());
// A build without SSE2 has the plain kernel alone.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CodeRemapKernels);

}  // namespace
