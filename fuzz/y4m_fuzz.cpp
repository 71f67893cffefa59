// Any bytes at all as a Y4M stream: the reader must either refuse them with a
// message or hand over frames that survive the trip through the host's pixel
// scale, each sample coming back as it was (clamped to its depth's range).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/input/y4m.h"
#include "scale/yc48.h"

namespace {

using namespace varnel;
using namespace varnel::cli;

void check(bool holds) {
    if (!holds) std::abort();
}

const YC48_TABLES& tables_for(int depth) {
    static std::unique_ptr<YC48_TABLES> tables[13];
    if (!tables[depth]) {
        tables[depth] = std::make_unique<YC48_TABLES>();
        build_yc48_tables(depth, tables[depth].get());
    }
    return *tables[depth];
}

// A header the reader took parses again to the same stream.
void check_header(const Y4M_STREAM& s) {
    Y4M_STREAM again;
    std::string error;
    check(parse_y4m_header(s.header, &again, &error));
    check(again.width == s.width && again.height == s.height &&
          again.frame_bytes == s.frame_bytes && again.colour_space == s.colour_space);
    check(s.frame_bytes == s.plane_bytes[0] + s.plane_bytes[1] + s.plane_bytes[2]);
}

void check_round_trip(const std::vector<uint8_t>& planes, const Y4M_STREAM& s,
                      std::vector<PIXEL_YC>* pixels, std::vector<uint8_t>* back) {
    const YC48_TABLES& tables = tables_for(s.layout.depth);
    frame_to_yc48(planes.data(), planar_frame(s), tables, pixels->data());
    frame_from_yc48(pixels->data(), planar_frame(s), tables, back->data());
    const unsigned top = (1u << s.layout.depth) - 1;
    if (s.layout.depth == 8) {
        check(*back == planes);
        return;
    }
    for (size_t i = 0; i < planes.size(); i += 2) {
        const unsigned sample = planes[i] | unsigned(planes[i + 1]) << 8;
        const unsigned returned = (*back)[i] | unsigned((*back)[i + 1]) << 8;
        check(returned == std::min(sample, top));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    Y4M_STREAM stream;
    std::string error;
    if (!read_y4m_header(in, &stream, &error)) {
        check(!error.empty());
    } else if (stream.frame_bytes <= size) {  // larger frames can only be cut short
        check_header(stream);
        std::vector<uint8_t> planes(stream.frame_bytes), back(stream.frame_bytes);
        std::vector<PIXEL_YC> pixels(size_t(stream.width) * stream.height);
        std::string line;
        FRAME_READ read;
        for (int64_t frame = 0; (read = read_y4m_frame(in, stream, frame, &line, planes.data(),
                                                       &error)) == FRAME_READ::FRAME;
             ++frame) {
            check(line.starts_with("FRAME") && line.ends_with('\n'));
            check_round_trip(planes, stream, &pixels, &back);
        }
        check(read == FRAME_READ::END || !error.empty());
    }
    std::fclose(in);
    return 0;
}
