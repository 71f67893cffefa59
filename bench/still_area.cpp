// How steady the still area of a clip stays: the area is the pixels whose
// luma, over the whole of the first stream (the source), spans at most
// MAX_SPAN codes, and for each stream the figure is the mean absolute change
// of luma from one frame to the next over that area.
//
//   still_area MAX_SPAN SOURCE.y4m [FILTERED.y4m ...]
//
// Prints the area's share of the frame, then one line per stream: its name
// and the mean |dY| in 8-bit codes. Every stream must be 8-bit Y4M of the
// source's size and frame count. Built and run by bench/what_to_expect.sh.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "still_area: %s\n", what.c_str());
    std::exit(1);
}

struct Y4M {
    std::FILE* file = nullptr;
    std::string name;
    long width = 0, height = 0;
    size_t frame_bytes = 0;  // luma and chroma after each FRAME line
};

// Reads up to the end of the line; false at the end of the file.
bool read_line(std::FILE* file, std::string& line) {
    line.clear();
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n')
        line += char(c);
    return c != EOF || !line.empty();
}

Y4M open_y4m(const char* name) {
    Y4M y4m;
    y4m.name = name;
    y4m.file = std::fopen(name, "rb");
    if (!y4m.file) fail(std::string("cannot open ") + name);
    std::string header;
    if (!read_line(y4m.file, header) || header.rfind("YUV4MPEG2 ", 0) != 0)
        fail(y4m.name + " is not YUV4MPEG2");
    std::string colour = "420jpeg";
    size_t at = 0;
    while ((at = header.find(' ', at)) != std::string::npos) {
        ++at;
        const char tag = header[at];
        const std::string value = header.substr(at + 1, header.find(' ', at) - at - 1);
        if (tag == 'W') y4m.width = std::atol(value.c_str());
        if (tag == 'H') y4m.height = std::atol(value.c_str());
        if (tag == 'C') colour = value;
    }
    if (y4m.width <= 0 || y4m.height <= 0) fail(y4m.name + " has no size");
    const size_t luma = size_t(y4m.width) * size_t(y4m.height);
    const size_t cw = size_t(y4m.width + 1) / 2, ch = size_t(y4m.height + 1) / 2;
    // Deeper streams name their bits: C420p10, C444p12, Cmono16.
    if (colour.size() > 3 && colour != "420mpeg2" && colour.back() >= '0' && colour.back() <= '9')
        fail(y4m.name + " is deeper than 8 bits");
    if (colour.rfind("420", 0) == 0) {
        y4m.frame_bytes = luma + 2 * cw * ch;
    } else if (colour == "422") {
        y4m.frame_bytes = luma + 2 * cw * size_t(y4m.height);
    } else if (colour == "444") {
        y4m.frame_bytes = 3 * luma;
    } else if (colour == "mono") {
        y4m.frame_bytes = luma;
    } else {
        fail(y4m.name + ": colour space C" + colour + " is not taken here");
    }
    return y4m;
}

// The next frame, luma first, into frame; false at the end of the stream.
bool next_frame(Y4M& y4m, std::vector<uint8_t>& frame) {
    std::string line;
    if (!read_line(y4m.file, line)) return false;
    if (line.rfind("FRAME", 0) != 0) fail(y4m.name + ": a frame does not start with FRAME");
    frame.resize(y4m.frame_bytes);
    if (std::fread(frame.data(), 1, frame.size(), y4m.file) != frame.size())
        fail(y4m.name + ": the last frame is cut short");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) fail("usage: still_area MAX_SPAN SOURCE.y4m [FILTERED.y4m ...]");
    const int max_span = std::atoi(argv[1]);

    // The area, from the source's luma alone.
    Y4M source = open_y4m(argv[2]);
    const size_t pixels = size_t(source.width) * size_t(source.height);
    std::vector<uint8_t> low(pixels, 255), high(pixels, 0), frame;
    long frames = 0;
    while (next_frame(source, frame)) {
        for (size_t i = 0; i < pixels; ++i) {
            if (frame[i] < low[i]) low[i] = frame[i];
            if (frame[i] > high[i]) high[i] = frame[i];
        }
        ++frames;
    }
    std::fclose(source.file);
    if (frames < 2) fail("the source has fewer than two frames");
    std::vector<uint8_t> still(pixels);
    size_t area = 0;
    for (size_t i = 0; i < pixels; ++i)
        area += still[i] = high[i] - low[i] <= max_span;
    if (area == 0) fail("no pixel of the source stays within the span");
    std::printf("still area: %.1f%% of the frame (luma spans at most %d codes over %ld frames)\n",
                100.0 * double(area) / double(pixels), max_span, frames);

    for (int arg = 2; arg < argc; ++arg) {
        Y4M stream = open_y4m(argv[arg]);
        if (stream.width != source.width || stream.height != source.height)
            fail(stream.name + " is not the source's size");
        std::vector<uint8_t> previous;
        uint64_t sum = 0;
        long count = 0;
        while (next_frame(stream, frame)) {
            if (!previous.empty())
                for (size_t i = 0; i < pixels; ++i)
                    if (still[i]) sum += uint64_t(std::abs(int(frame[i]) - int(previous[i])));
            previous.swap(frame);
            ++count;
        }
        std::fclose(stream.file);
        if (count != frames) fail(stream.name + " does not have the source's frame count");
        std::printf("%s %.3f\n", stream.name.c_str(),
                    double(sum) / (double(area) * double(frames - 1)));
    }
    return 0;
}
