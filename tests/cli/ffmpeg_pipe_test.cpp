// ffmpeg -> varnel -> ffmpeg on generated clips, checked against the filter's
// core run directly on the same frames.
#include <gtest/gtest.h>

#include <vector>

#include "reduce/reduce.h"
#include "scale/yc48.h"
#include "tests/cli/run_varnel.h"
#include "tests/cli/y4m_samples.h"

namespace {

using namespace varnel;

// One layout to run through the pipe. pix_fmt steers ffmpeg and format steers the check, so both
// must describe the same sample layout or the comparison reads the wrong bytes.
struct CLIP {
    const char* pix_fmt;  // ffmpeg's name of the raw layout
    SAMPLE_FORMAT format;
    int width;
};

// Odd sizes leave partial chroma blocks. ffmpeg's muxer writes the rows of
// deeper subsampled chroma a byte short at odd widths (and cannot read those
// streams back), so that clip keeps an even width.
const CLIP CLIPS[] = {
    {"yuv420p", {"420jpeg", 8, false, 2, 2}, 67},
    {"yuv411p", {"411", 8, false, 4, 1}, 67},
    {"yuv422p10le", {"422p10", 10, false, 2, 1}, 66},
    {"gray12le", {"mono12", 12, true, 1, 1}, 67},
};

// An odd height leaves a partial bottom chroma row where blocks are two rows high: 41 rows give 21
// chroma rows, the last covering one pixel row.
constexpr int HEIGHT = 41, FRAMES = 6;
// Used both for the command's options and for the direct run. The options carry the four numbers
// but not the time axis, so the outputs match only if the command runs with it on by itself.
const REDUCE_SETTINGS SETTINGS = {30, 40, 40, 60, true};

// `at` is a byte offset and i counts samples. The uint8_t cast keeps a negative char from widening
// into a huge value; bytes AC 03 hex read as 3AC hex, or 940.
unsigned sample_at(const std::string& plane, size_t at, size_t i, int depth) {
    const auto byte = [&](size_t k) { return unsigned(uint8_t(plane[at + k])); };
    return depth > 8 ? byte(2 * i) | byte(2 * i + 1) << 8 : byte(i);
}

// The inverse of sample_at(), low byte first; code must already fit the depth, as the scale's
// backward conversions ensure by clamping.
void put_sample(std::string* plane, size_t at, size_t i, int depth, int code) {
    if (depth > 8) {
        (*plane)[at + 2 * i] = char(code & 0xFF);
        (*plane)[at + 2 * i + 1] = char(code >> 8);
    } else {
        (*plane)[at + i] = char(code);
    }
}

// The frames of `raw` filtered by the core, one sample at a time through the
// scale's formulas.
std::string filter_with_core(const std::string& raw, const SAMPLE_FORMAT& f, int width) {
    const size_t frame_bytes = sample_frame_bytes(f, width, HEIGHT);
    const int bytes = f.depth > 8 ? 2 : 1;
    // Rounded up so a partial block keeps its sample: width 67 gives 34 samples for two-pixel
    // blocks and 17 for four-pixel ones.
    const int chroma_w = (width + f.block_width - 1) / f.block_width;
    const int chroma_h = (HEIGHT + f.block_height - 1) / f.block_height;
    const size_t luma_plane = size_t(width) * HEIGHT * bytes;
    const size_t chroma_plane = size_t(chroma_w) * chroma_h * bytes;
    // One context serves all frames, passed in order, because the time axis makes a frame's result
    // depend on those before it.
    REDUCE_CONTEXT_OWNER context;
    // Copied for its size; the loops below overwrite the samples in place.
    std::string out = raw;
    std::vector<PIXEL_YC> pixels(width * HEIGHT);
    for (size_t frame = 0; frame * frame_bytes < raw.size(); ++frame) {
        const size_t at = frame * frame_bytes;
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < width; ++x) {
                // The sample index of the pixel's block. In 4:2:0 at width 67, pixel 66 of row 40
                // gives 20 * 34 + 33 = 713, the last of 34 * 21 samples.
                const size_t c = size_t(y / f.block_height) * chroma_w + x / f.block_width;
                // Mono returns before reading, since the offsets passed in would point past the
                // frame's luma.
                const auto chroma = [&](size_t plane) {
                    return f.mono ? 0
                                  : yc48_from_chroma(sample_at(raw, plane, c, f.depth), f.depth);
                };
                pixels[y * width + x] = {
                    int16_t(yc48_from_luma(sample_at(raw, at, y * width + x, f.depth), f.depth)),
                    int16_t(chroma(at + luma_plane)),
                    int16_t(chroma(at + luma_plane + chroma_plane))};
            }
        }
        // Filters pixels in place; the loops below read the result from the same array.
        EXPECT_TRUE(reduce_frame(context.get(), pixels.data(), nullptr, width * HEIGHT, SETTINGS,
                                 int32_t(frame), nullptr));
        for (int i = 0; i < width * HEIGHT; ++i)
            put_sample(&out, at, i, f.depth, luma_from_yc48(pixels[i].y, f.depth));
        for (int cy = 0; cy < chroma_h && !f.mono; ++cy) {
            for (int cx = 0; cx < chroma_w; ++cx) {
                // The block's top-left pixel, the one frame_from_yc48() takes chroma from. It
                // exists even for a partial block, as the chroma sizes round up.
                const PIXEL_YC p = pixels[cy * f.block_height * width + cx * f.block_width];
                const size_t c = size_t(cy) * chroma_w + cx;
                put_sample(&out, at + luma_plane, c, f.depth, chroma_from_yc48(p.cb, f.depth));
                put_sample(&out, at + luma_plane + chroma_plane, c, f.depth,
                           chroma_from_yc48(p.cr, f.depth));
            }
        }
    }
    return out;
}

// Generates each clip twice with the same command, once as raw frames and once through the filter,
// then filters the raw frames with the core and compares the bytes.
TEST(FfmpegPipe, VarnelBetweenTwoFfmpegsMatchesTheCore) {
    for (const CLIP& clip : CLIPS) {
        SCOPED_TRACE(clip.pix_fmt);
        SCRATCH_DIRECTORY scratch;
        const int width = clip.width;
        // Must give identical frames on both runs, as in.raw stands for what the filter was fed.
        // The -strict -1 lets ffmpeg write YUV4MPEG layouts outside the official set, such as the
        // deeper ones.
        const std::string source =
            "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=70x44:"
            "rate=10,scale=" +
            std::to_string(width) + ":" + std::to_string(HEIGHT) + " -frames:v " +
            std::to_string(FRAMES) + " -pix_fmt " + clip.pix_fmt + " -strict -1";
        const std::string options = "--luma " + std::to_string(SETTINGS.threshold_y) + " --cb " +
                                    std::to_string(SETTINGS.threshold_cb) + " --cr " +
                                    std::to_string(SETTINGS.threshold_cr) + " --ratio " +
                                    std::to_string(SETTINGS.ratio);
        scratch.write("pipe.sh",
                      source + " -f rawvideo in.raw\n" + source + " -f yuv4mpegpipe - | " +
                          varnel_command() + " " + options +
                          " - - | ffmpeg -v error -f yuv4mpegpipe -i - -f rawvideo -pix_fmt " +
                          clip.pix_fmt + " out.raw\n");
        // With pipefail a failure of any command in the pipe fails the script, not just that of
        // the last ffmpeg; -e stops it if writing in.raw fails.
        ASSERT_EQ(run_shell("cd '" + scratch.path.string() + "' && bash -e -o pipefail pipe.sh"),
                  0);
        const std::string in = read_file(scratch.path / "in.raw");
        const std::string out = read_file(scratch.path / "out.raw");
        // Fatal on purpose: filter_with_core() steps through whole frames and would index past the
        // end of a short file.
        ASSERT_EQ(in.size(), FRAMES * sample_frame_bytes(clip.format, width, HEIGHT));
        EXPECT_NE(out, in);  // the settings do merge values of these clips
        // Compared as a plain condition, so a mismatch does not print the raw frames; a missing or
        // extra frame fails it too.
        EXPECT_TRUE(out == filter_with_core(in, clip.format, width));
    }
}

}  // namespace
