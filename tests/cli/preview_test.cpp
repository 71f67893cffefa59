#include "cli/preview.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A frame that owns its planes; samples are stored as the stream stores them.
struct TEST_FRAME {
    std::vector<uint8_t> y, cb, cr;
    SAMPLE_FRAME view;
};

void put(std::vector<uint8_t>* plane, int depth, size_t i, int sample) {
    if (depth == 8) {
        (*plane)[i] = uint8_t(sample);
    } else {
        (*plane)[2 * i] = uint8_t(sample);
        (*plane)[2 * i + 1] = uint8_t(sample >> 8);
    }
}

// A 4:2:0 frame (or mono) whose luma rises left to right. Its chroma is `cb`
// and `cr` in the first column of chroma blocks and CHROMA_STEP more in the
// others, which tells which block a pixel took its chroma from.
constexpr int CHROMA_STEP = 20;

TEST_FRAME make_frame(int width, int height, int depth, int cb, int cr, bool mono = false) {
    const int bytes = depth > 8 ? 2 : 1;
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    TEST_FRAME f;
    f.y.resize(size_t(width) * height * bytes);
    for (int i = 0; i < width * height; ++i)
        put(&f.y, depth, size_t(i), (16 + i % width % 200) << (depth - 8));
    if (!mono) {
        f.cb.resize(size_t(cw) * ch * bytes);
        f.cr.resize(f.cb.size());
        const int step = CHROMA_STEP << (depth - 8);
        for (int i = 0; i < cw * ch; ++i) {
            put(&f.cb, depth, size_t(i), i % cw == 0 ? cb : cb + step);
            put(&f.cr, depth, size_t(i), i % cw == 0 ? cr : cr + step);
        }
    }
    f.view = {{f.y.data(), width, height},
              {mono ? nullptr : f.cb.data(), cw, ch},
              {mono ? nullptr : f.cr.data(), cw, ch},
              depth,
              1,
              1};
    return f;
}

struct DECODED {
    int width = 0;
    int height = 0;
    std::vector<RGB> pixels;
    RGB at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

DECODED decode_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    DECODED d;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return d;
    image.format = PNG_FORMAT_RGB;
    std::vector<RGB> pixels(PNG_IMAGE_SIZE(image) / sizeof(RGB));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return d;
    d = {int(image.width), int(image.height), std::move(pixels)};
    return d;
}

void expect_near(RGB got, RGB want, int tolerance) {
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
}

bool same(RGB a, RGB b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

TEST(Preview, LimitedRangeColoursAtEveryDepth) {
    struct CASE {
        int y, cb, cr;
        RGB rgb;
    };
    // The 8-bit codes of black, white and the primaries.
    const CASE cases[] = {
        {16, 128, 128, {0, 0, 0}},   {235, 128, 128, {255, 255, 255}},
        {81, 90, 240, {255, 0, 0}},  {145, 54, 34, {0, 255, 0}},
        {41, 240, 110, {0, 0, 255}}, {126, 128, 128, {128, 128, 128}},
    };
    for (int depth : {8, 10, 12}) {
        const int s = 1 << (depth - 8);
        for (const CASE& c : cases) {
            SCOPED_TRACE(testing::Message() << depth << " bits, Y " << c.y);
            expect_near(rgb_from_ycbcr(c.y * s, c.cb * s, c.cr * s, depth), c.rgb, 1);
        }
    }
    // Out-of-range codes clip rather than wrap.
    expect_near(rgb_from_ycbcr(0, 128, 128, 8), {0, 0, 0}, 0);
    expect_near(rgb_from_ycbcr(255, 128, 128, 8), {255, 255, 255}, 0);
}

TEST(Preview, PictureOfTheStatedSizeWithBothFramesAndTheirHistograms) {
    struct CASE {
        int width, height, depth;
        bool mono;
        int picture_width, picture_height;
        int shrink;  // the panel shows every shrink-th pixel
    };
    // width = 3 * 8 + 2 * max(panel, 512); height = 5 * 8 + panel + 3 * 64
    const CASE cases[] = {
        {4, 3, 8, false, 1048, 235, 1},     {4, 3, 10, false, 1048, 235, 1},
        {5, 2, 8, true, 1048, 234, 1},      {600, 3, 8, false, 1224, 235, 1},
        {1281, 7, 12, false, 1048, 235, 3},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.depth);
        const int s = 1 << (c.depth - 8);
        const TEST_FRAME before = make_frame(c.width, c.height, c.depth, 128 * s, 128 * s, c.mono);
        const TEST_FRAME after = make_frame(c.width, c.height, c.depth, 90 * s, 200 * s, c.mono);
        const std::string path = "preview_test.png";
        std::string error;
        ASSERT_TRUE(write_preview(before.view, after.view, path.c_str(), &error)) << error;
        const DECODED picture = decode_png(path);
        unlink(path.c_str());
        ASSERT_EQ(picture.width, c.picture_width);
        ASSERT_EQ(picture.height, c.picture_height);

        // Panels: the before frame's grey ramp, the after frame's coloured one,
        // each pixel with the chroma of its own block.
        const int after_left = (c.picture_width + 8) / 2;
        for (int px : {0, 1, 2}) {
            const int x = px * c.shrink;
            const int step = c.mono || x < 2 ? 0 : CHROMA_STEP;
            const int luma = (16 + x) * s;
            const RGB grey = rgb_from_ycbcr(luma, (128 + step) * s, (128 + step) * s, c.depth);
            const RGB coloured =
                c.mono ? grey : rgb_from_ycbcr(luma, (90 + step) * s, (200 + step) * s, c.depth);
            expect_near(picture.at(8 + px, 8), grey, 0);
            expect_near(picture.at(after_left + px, 8), coloured, 0);
        }

        // The bottom rows of the Cb histograms: bars at 128 and 148 before,
        // at 90 and 110 after (none for mono), nothing elsewhere.
        const int panel_height = (c.height + c.shrink - 1) / c.shrink;
        const int cb_bottom = 8 + panel_height + 8 + 64 + 8 + 63;
        const RGB empty = picture.at(8 + 2 * 200, cb_bottom);
        for (int bin : {128, 148}) {
            EXPECT_EQ(same(picture.at(8 + 2 * bin, cb_bottom), empty), c.mono) << bin;
            EXPECT_TRUE(same(picture.at(after_left + 2 * bin, cb_bottom), empty)) << bin;
        }
        for (int bin : {90, 110}) {
            EXPECT_EQ(same(picture.at(after_left + 2 * bin, cb_bottom), empty), c.mono) << bin;
            EXPECT_TRUE(same(picture.at(8 + 2 * bin, cb_bottom), empty)) << bin;
        }
    }
}

TEST(Preview, AnUnwritablePathIsReported) {
    const TEST_FRAME frame = make_frame(2, 2, 8, 128, 128);
    std::string error;
    EXPECT_FALSE(write_preview(frame.view, frame.view, "no-such-directory/preview.png", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
