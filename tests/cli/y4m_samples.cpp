/*
 * Builds YUV4MPEG2 streams in memory from a table of colour spaces. The table's depth and chroma
 * block size fix a frame's byte count, and the generator derives its sample count from that same
 * calculation, so the expected sizes and the generated bytes agree.
 */
#include "tests/cli/y4m_samples.h"

#include <random>

namespace {

constexpr SAMPLE_FORMAT SAMPLE_FORMATS[] = {
    {"444", 8, false, 1, 1},     {"422", 8, false, 2, 1},      {"420", 8, false, 2, 2},
    {"420jpeg", 8, false, 2, 2}, {"420mpeg2", 8, false, 2, 2}, {"420paldv", 8, false, 2, 2},
    {"411", 8, false, 4, 1},     {"mono", 8, true, 1, 1},      {"444p9", 9, false, 1, 1},
    {"422p9", 9, false, 2, 1},   {"420p9", 9, false, 2, 2},    {"mono9", 9, true, 1, 1},
    {"444p10", 10, false, 1, 1}, {"422p10", 10, false, 2, 1},  {"420p10", 10, false, 2, 2},
    {"mono10", 10, true, 1, 1},  {"444p12", 12, false, 1, 1},  {"422p12", 12, false, 2, 1},
    {"420p12", 12, false, 2, 2}, {"mono12", 12, true, 1, 1},
};

// Rounds up, so a partial block at the edge still gets a chroma sample: width 5 with blocks of 2
// gives (5 + 1) / 2 = 3.
int ceil_div(int a, int b) {
    return (a + b - 1) / b;
}

}  // namespace

std::span<const SAMPLE_FORMAT> sample_formats() {
    return SAMPLE_FORMATS;
}

size_t sample_frame_bytes(const SAMPLE_FORMAT& f, int width, int height) {
    const size_t chroma =
        f.mono ? 0
               : size_t(ceil_div(width, f.block_width)) * size_t(ceil_div(height, f.block_height));
    // Samples deeper than 8 bits take two bytes: 5x3 in 420p10 has 15 + 2 * (3 * 2) = 27 samples,
    // so 54 bytes.
    return (size_t(width) * height + 2 * chroma) * (f.depth > 8 ? 2 : 1);
}

std::string sample_stream(const SAMPLE_FORMAT& f, int width, int height, int frames,
                          uint32_t seed) {
    std::string s = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) +
                    " F25:1 Ip A1:1 C" + f.colour_space + " XCOLORRANGE=LIMITED XVARNEL=test\n";
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> code(0, (1 << f.depth) - 1);
    const size_t samples = sample_frame_bytes(f, width, height) / (f.depth > 8 ? 2 : 1);
    for (int frame = 0; frame < frames; ++frame) {
        s += frame % 2 ? "FRAME Ip XFRAME=odd\n" : "FRAME\n";
        for (size_t i = 0; i < samples; ++i) {
            const int sample = code(random);
            // Low byte first: 0x3A5 is written as A5, then 03.
            s += char(sample & 0xFF);
            if (f.depth > 8) s += char(sample >> 8);
        }
    }
    return s;
}
