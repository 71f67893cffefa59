/*
 * Exercises the YUV4MPEG2 reader in two stages: turning a header line into a Y4M_STREAM, then
 * reading frames by that description. The header tests pass text straight to parse_y4m_header; the
 * frame tests wrap a string in a FILE*, have read_y4m_header fill the stream, and then call
 * read_y4m_frame with rising frame numbers. The header must be read first, because that leaves the
 * FILE* at the first FRAME line and supplies the frame size the later reads depend on.
 */
#include "cli/input/y4m.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "tests/cli/y4m_samples.h"

namespace {

using namespace varnel::cli;

// Every colour space's layout, and plane sizes with partial blocks.
TEST(Y4mHeader, LayoutsAndFrameSizesOfEveryColourSpace) {
    // Odd sizes make chroma round up: 5x3 in 8-bit 4:2:0 has 3x2 chroma samples per plane, so a
    // frame is 15 + 2 * 6 = 27 bytes.
    const int sizes[][2] = {{1, 1}, {5, 3}, {7, 6}, {16, 9}};
    for (const SAMPLE_FORMAT& f : sample_formats()) {
        for (const auto& [w, h] : sizes) {
            SCOPED_TRACE(testing::Message() << f.colour_space << " " << w << "x" << h);
            const std::string line = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) +
                                     " C" + f.colour_space + "\n";
            Y4M_STREAM s;
            std::string error;
            ASSERT_TRUE(parse_y4m_header(line, &s, &error)) << error;
            EXPECT_EQ(s.width, w);
            EXPECT_EQ(s.height, h);
            EXPECT_EQ(s.layout.depth, f.depth);
            EXPECT_EQ(s.layout.mono, f.mono);
            // Mono has no chroma planes, so its block size means nothing and is not compared.
            if (!f.mono) {
                EXPECT_EQ(1 << s.layout.chroma_shift_x, f.block_width);
                EXPECT_EQ(1 << s.layout.chroma_shift_y, f.block_height);
            }
            EXPECT_EQ(s.frame_bytes, sample_frame_bytes(f, w, h));
            EXPECT_EQ(s.colour_space, f.colour_space);
        }
    }
}

// Lines as ffmpeg writes them come back unchanged, X-parameters and all.
TEST(Y4mHeader, FfmpegHeadersAreKeptAsWritten) {
    const char* lines[] = {
        "YUV4MPEG2 W1920 H1080 F30000:1001 It A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED\n",
        "YUV4MPEG2 W5 H3 F1:1 Ip A0:0 C444p12 XYSCSS=444P12 XCOLORRANGE=FULL\n",
        "YUV4MPEG2 W5 H3 F25:1 Ib A1:1 Cmono10 XCOLORRANGE=FULL\n",
        "YUV4MPEG2 W5 H3 F25:1 Im A16:15 C411 XYSCSS=411\n",
    };
    for (const char* line : lines) {
        Y4M_STREAM s;
        std::string error;
        ASSERT_TRUE(parse_y4m_header(line, &s, &error)) << line << error;
        EXPECT_EQ(s.header, line);
    }
}

TEST(Y4mHeader, WithoutColourSpaceIs420jpeg) {
    Y4M_STREAM s;
    std::string error;
    // The line is given without its newline; the header kept for output must have one all the
    // same.
    ASSERT_TRUE(parse_y4m_header("YUV4MPEG2 W4 H2 F25:1", &s, &error)) << error;
    EXPECT_EQ(s.colour_space, "420jpeg");
    // Eight luma samples, and two chroma planes of 2x1.
    EXPECT_EQ(s.frame_bytes, 8u + 2 * 2);
    EXPECT_EQ(s.header, "YUV4MPEG2 W4 H2 F25:1\n");
}

// fmemopen reads the string's own buffer, so `bytes` must outlive the returned FILE*, and the
// caller closes it. The cast is sound because mode "rb" never writes.
FILE* memory_stream(const std::string& bytes) {
    return fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
}

// Frame lines are kept with their parameters; the stream ends cleanly only
// between frames.
TEST(Y4mFrames, FrameLinesAndTheEndOfTheStream) {
    // A 2x1 4:4:4 frame is three planes of 2 bytes. Nothing separates its sixth byte from the next
    // FRAME line, so only the byte count finds the boundary.
    const std::string bytes = "YUV4MPEG2 W2 H1 C444\nFRAME Itb XA=1\nabcdefFRAME\nABCDEF";
    FILE* in = memory_stream(bytes);
    Y4M_STREAM s;
    std::string error, line;
    ASSERT_TRUE(read_y4m_header(in, &s, &error)) << error;
    uint8_t planes[6];
    ASSERT_EQ(read_y4m_frame(in, s, 0, &line, planes, &error), FRAME_READ::FRAME) << error;
    EXPECT_EQ(line, "FRAME Itb XA=1\n");
    EXPECT_EQ(std::string(planes, planes + 6), "abcdef");
    ASSERT_EQ(read_y4m_frame(in, s, 1, &line, planes, &error), FRAME_READ::FRAME) << error;
    EXPECT_EQ(line, "FRAME\n");
    EXPECT_EQ(std::string(planes, planes + 6), "ABCDEF");
    EXPECT_EQ(read_y4m_frame(in, s, 2, &line, planes, &error), FRAME_READ::END);
    fclose(in);
}

// How a frame can go wrong, and what the message says of it. ffmpeg writes
// the chroma rows of three 10-bit samples as 3 bytes, not 4.
TEST(Y4mFrames, BrokenFramesAreNamed) {
    struct CASE {
        std::string stream;
        const char* message;
    };
    // Luma is 3 * 2 samples of 2 bytes, 12 in all. The reader expects 12 + 4 + 4 = 20 bytes, so
    // frame 0 also swallows the "FR" of the next marker, and frame 1 starts at "AME".
    const std::string ffmpeg_short_frame = "FRAME\n" + std::string(12 + 3 + 3, 'a');
    // A stream that stops partway through a valid marker, as at "FRA", is truncated; a byte that
    // cannot belong to one, as the stray "g", is a bad marker.
    const CASE cases[] = {
        {"W2 H1 C444\nFRAME\nabcdefFRAME\nabc", "frame 1 is truncated: 3 of 6 bytes missing"},
        {"W2 H1 C444\nFRAME\nabcdefFRAME\n", "frame 1 is truncated: 6 of 6 bytes missing"},
        {"W2 H1 C444\nFRAME\nabcdefFRA", "frame 1 is truncated: the stream ends in its FRAME line"},
        {"W2 H1 C444\nFRAME\nabcdefFRAME Ixx",
         "frame 1 is truncated: the stream ends in its FRAME line"},
        {"W2 H1 C444\nFRAME\nabcdefFRAMES\nabcdef", "frame 1: bad frame marker (expected FRAME)"},
        {"W2 H1 C444\nFRAME\nabcdefXRAME\nabcdef", "frame 1: bad frame marker (expected FRAME)"},
        {"W2 H1 C444\nFRAME\nabcdefg", "frame 1: bad frame marker (expected FRAME)"},
        {"W3 H2 C420p10\n" + ffmpeg_short_frame + ffmpeg_short_frame,
         "frame 1: bad frame marker (expected FRAME); ffmpeg writes odd-width subsampled "
         "streams deeper than 8 bits with short chroma rows, give it an even width"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.stream);
        const std::string bytes = "YUV4MPEG2 " + c.stream;
        FILE* in = memory_stream(bytes);
        Y4M_STREAM s;
        std::string error, line;
        ASSERT_TRUE(read_y4m_header(in, &s, &error)) << error;
        std::vector<uint8_t> planes(s.frame_bytes);
        // Frame 0 has to succeed in every case, the short ffmpeg one included, so that the failure
        // is pinned to frame 1.
        ASSERT_EQ(read_y4m_frame(in, s, 0, &line, planes.data(), &error), FRAME_READ::FRAME);
        EXPECT_EQ(read_y4m_frame(in, s, 1, &line, planes.data(), &error), FRAME_READ::FAILED);
        EXPECT_EQ(error, c.message);
        fclose(in);
    }
}

}  // namespace
