// The pixel scale over whole frames of every colour space varnel reads.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "cli/input/y4m.h"
#include "scale/yc48.h"
#include "tests/cli/y4m_samples.h"

namespace {

using namespace varnel;
using namespace varnel::cli;

unsigned sample_at(const uint8_t* plane, size_t i, int depth) {
    return depth > 8 ? plane[2 * i] | plane[2 * i + 1] << 8 : plane[i];
}

// Each pixel carries its block's chroma; a block's chroma comes back from its
// top-left pixel alone. Sizes leave partial blocks at the right and bottom.
TEST(Yc48, ChromaSpreadsOverItsBlockAndReturnsFromTheTopLeft) {
    auto tables = std::make_unique<YC48_TABLES>();
    for (const SAMPLE_FORMAT& f : sample_formats()) {
        SCOPED_TRACE(f.colour_space);
        const int w = 7, h = 5;
        const std::string bytes = sample_stream(f, w, h, 1, 7);
        Y4M_STREAM s;
        std::string error;
        ASSERT_TRUE(parse_y4m_header(bytes.substr(0, bytes.find('\n') + 1), &s, &error)) << error;
        std::vector<uint8_t> planes(bytes.end() - s.frame_bytes, bytes.end());
        build_yc48_tables(f.depth, tables.get());
        std::vector<PIXEL_YC> pixels(w * h);
        frame_to_yc48(planes.data(), planar_frame(s), *tables, pixels.data());

        const size_t luma_samples = size_t(w) * h;
        const size_t chroma_samples = (s.frame_bytes / (f.depth > 8 ? 2 : 1) - luma_samples) / 2;
        const uint8_t* cb = planes.data() + s.plane_bytes[0];
        const uint8_t* cr = cb + s.plane_bytes[1];
        const int chroma_w = (w + f.block_width - 1) / f.block_width;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const PIXEL_YC p = pixels[y * w + x];
                const size_t c = size_t(y / f.block_height) * chroma_w + x / f.block_width;
                ASSERT_EQ(p.y,
                          yc48_from_luma(sample_at(planes.data(), y * w + x, f.depth), f.depth));
                ASSERT_EQ(p.cb, f.mono ? 0 : yc48_from_chroma(sample_at(cb, c, f.depth), f.depth));
                ASSERT_EQ(p.cr, f.mono ? 0 : yc48_from_chroma(sample_at(cr, c, f.depth), f.depth));
            }
        }

        // Disturb every pixel but the top-left of its block: nothing changes.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (x % f.block_width || y % f.block_height) pixels[y * w + x].cb = 4000;
        std::vector<uint8_t> back(s.frame_bytes);
        frame_from_yc48(pixels.data(), planar_frame(s), *tables, back.data());
        EXPECT_EQ(back, planes);
        if (f.mono) {
            EXPECT_EQ(chroma_samples, 0u);
            continue;
        }
        // The top-left pixel of the last, partial block does carry its chroma.
        const int last_x = (chroma_w - 1) * f.block_width;
        const int last_y = ((h - 1) / f.block_height) * f.block_height;
        pixels[last_y * w + last_x].cr = yc48_from_chroma(7, f.depth);
        frame_from_yc48(pixels.data(), planar_frame(s), *tables, back.data());
        EXPECT_EQ(sample_at(back.data() + s.plane_bytes[0] + s.plane_bytes[1], chroma_samples - 1,
                            f.depth),
                  7u);
    }
}

}  // namespace
