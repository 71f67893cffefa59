/*
 * Checks the sample conversions to and from YC48 at depths of 8 to 12 bits. The per-value
 * functions must invert each other for each code, the lookup tables must agree with them, and
 * fixed rows pin the absolute values that a round trip alone would not catch.
 */
#include "scale/yc48.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace varnel;

constexpr int DEPTHS[] = {8, 9, 10, 11, 12};

TEST(Yc48, EveryCodeOfEveryDepthRoundTrips) {
    auto tables = std::make_unique<YC48_TABLES>();
    for (int depth : DEPTHS) {
        // The same tables are refilled for each depth, so a build must overwrite what the previous
        // depth left.
        build_yc48_tables(depth, tables.get());
        for (int code = 0; code < (1 << depth); ++code) {
            SCOPED_TRACE(testing::Message() << depth << " bits, code " << code);
            ASSERT_EQ(luma_from_yc48(yc48_from_luma(code, depth), depth), code);
            ASSERT_EQ(chroma_from_yc48(yc48_from_chroma(code, depth), depth), code);
            ASSERT_EQ(tables->luma_to_yc48[code], yc48_from_luma(code, depth));
            ASSERT_EQ(tables->chroma_to_yc48[code], yc48_from_chroma(code, depth));
            // The inverse tables are indexed by the value's 16-bit pattern, since negative values
            // cannot index: -299 reads entry 65237.
            ASSERT_EQ(tables->luma_from_yc48[uint16_t(tables->luma_to_yc48[code])], code);
            ASSERT_EQ(tables->chroma_from_yc48[uint16_t(tables->chroma_to_yc48[code])], code);
        }
    }
}

// Nominal black, white and the chroma extremes land on the host's scale, and
// codes below black divide with floor, not truncation (-298.75 is -299).
TEST(Yc48, NominalRangeMapsToTheHostScale) {
    struct CASE {
        int depth, code, luma, chroma;
    };
    // At 8 bits, code 235 is 107 above the chroma centre, and 107 * 2048 / 112 = 1956.57 gives
    // 1957. Equal levels may differ by one between depths: luma is 4189 for 240 but 4190 for 960.
    const CASE cases[] = {
        {8, 16, 0, -2048},    {8, 235, 4096, 1957},  {8, 128, 2095, 0},   {8, 240, 4189, 2048},
        {8, 0, -299, -2340},  {9, 0, -299, -2341},   {10, 64, 0, -2048},  {10, 940, 4096, 1957},
        {10, 0, -299, -2341}, {10, 960, 4190, 2048}, {12, 256, 0, -2048}, {12, 3760, 4096, 1957},
        {12, 0, -299, -2341}, {12, 2048, 2095, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " bits, code " << c.code);
        EXPECT_EQ(yc48_from_luma(c.code, c.depth), c.luma);
        EXPECT_EQ(yc48_from_chroma(c.code, c.depth), c.chroma);
    }
}

TEST(Yc48, ValuesOffTheSampleRangeClamp) {
    for (int depth : DEPTHS) {
        const int top = (1 << depth) - 1;
        EXPECT_EQ(luma_from_yc48(INT16_MIN, depth), 0);
        EXPECT_EQ(luma_from_yc48(INT16_MAX, depth), top);
        EXPECT_EQ(chroma_from_yc48(INT16_MIN, depth), 0);
        EXPECT_EQ(chroma_from_yc48(INT16_MAX, depth), top);
    }
    auto tables = std::make_unique<YC48_TABLES>();
    build_yc48_tables(10, tables.get());
    // A sample word above the top code reads as the top code, here 1023.
    EXPECT_EQ(tables->luma_to_yc48[0xFFFF], yc48_from_luma(1023, 10));
}

}  // namespace
