/*
 * Reads a YUV4MPEG2 stream from a FILE: first its header into a Y4M_STREAM, then raw planes, a
 * frame per call. read_y4m_header() passes the line it reads to parse_y4m_header(), which checks
 * the tags and works out the plane sizes. read_y4m_frame() takes from those sizes how many bytes
 * follow a FRAME line, so the header must be read first. The place in the stream is kept by the
 * FILE alone; the frame number passed in serves only the messages.
 */
#include "cli/input/y4m.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace varnel::cli {

namespace {

constexpr std::string_view MAGIC = "YUV4MPEG2";
constexpr std::string_view FRAME_MARKER = "FRAME";
constexpr const char* NOT_Y4M =
    "not a YUV4MPEG2 stream; ffmpeg makes one of any video: ffmpeg -i IN -f yuv4mpegpipe -";
constexpr const char* EMPTY_INPUT =
    "the input is empty; ffmpeg makes a YUV4MPEG2 stream of any video: ffmpeg -i IN -f "
    "yuv4mpegpipe -";

// The colour spaces of 8 bits, and the mark that starts the depth of their
// deeper forms ("420p10", "mono12"); an empty mark where there are none.
struct BASE_LAYOUT {
    std::string_view name;
    Y4M_LAYOUT layout;
    std::string_view depth_mark;
    bool has_deeper_forms;
};

// The last two numbers of a layout are the shifts from luma to chroma width and height: 411 has 2
// and 0, a quarter of the width at full height.
constexpr BASE_LAYOUT BASE_LAYOUTS[] = {
    {"444", {8, false, 0, 0}, "p", true},      {"422", {8, false, 1, 0}, "p", true},
    {"420", {8, false, 1, 1}, "p", true},      {"420jpeg", {8, false, 1, 1}, "", false},
    {"420mpeg2", {8, false, 1, 1}, "", false}, {"420paldv", {8, false, 1, 1}, "", false},
    {"411", {8, false, 2, 0}, "", false},      {"mono", {8, true, 0, 0}, "", true},
};

// The deepest samples whose every code survives the trip through the host's
// pixel scale.
constexpr int DEEPEST = 12;

bool all_digits(std::string_view s) {
    // Without this an empty value would pass, and std::stoi() throws on one.
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool fail(std::string* error, std::string message) {
    *error = std::move(message);
    return false;
}

// The depth written after a base name and its mark, or 0 if `name` is not a
// deeper form of `base`.
int deeper_form_depth(std::string_view name, const BASE_LAYOUT& base) {
    if (!base.has_deeper_forms || !name.starts_with(base.name)) return 0;
    name.remove_prefix(base.name.size());
    if (!name.starts_with(base.depth_mark)) return 0;
    name.remove_prefix(base.depth_mark.size());
    // At most two digits, so "420p100" is no known name rather than a depth. "420pal" ends here
    // too: "al" is left after the mark.
    if (!all_digits(name) || name.size() > 2) return 0;
    return std::stoi(std::string(name));
}

bool parse_colour_space(std::string_view name, Y4M_LAYOUT* layout, std::string* error) {
    // Whole names go first, so the pass below only meets names that are not in the table.
    for (const BASE_LAYOUT& base : BASE_LAYOUTS) {
        if (name == base.name) {
            *layout = base.layout;
            return true;
        }
    }
    for (const BASE_LAYOUT& base : BASE_LAYOUTS) {
        const int depth = deeper_form_depth(name, base);
        // "420p10" gives 10 and takes the 420 layout at that depth; "420p14" gets this message of
        // its own. Depths of 8 and less pass both tests by, so "420p8" ends as unsupported.
        if (depth > DEEPEST)
            return fail(error, "colour space C" + std::string(name) + ": " + std::to_string(depth) +
                                   "-bit samples are not supported, the host's pixel scale "
                                   "cannot carry them without loss");
        if (depth > 8) {
            *layout = base.layout;
            layout->depth = depth;
            return true;
        }
    }
    return fail(error, "unsupported colour space C" + std::string(name));
}

bool parse_dimension(std::string_view value, const char* what, int* out, std::string* error) {
    if (!all_digits(value))
        return fail(error, std::string("bad ") + what + " '" + std::string(value) + "'");
    // Nine digits make at most 999999999, which fits in an int, so std::stoi() cannot throw.
    if (value.size() > 9)
        return fail(error, std::string(what) + " " + std::string(value) + " is too large");
    *out = std::stoi(std::string(value));
    if (*out == 0) return fail(error, std::string(what) + " of 0");
    return true;
}

// "N:D", as the frame rate and the pixel aspect are written.
bool is_ratio(std::string_view value) {
    // A second colon would fall into the right half and fail there as a non-digit. The numbers
    // themselves are not judged: "30000:1001" passes and so does "0:0".
    const size_t colon = value.find(':');
    return colon != std::string_view::npos && all_digits(value.substr(0, colon)) &&
           all_digits(value.substr(colon + 1));
}

// Stores only what the size of a frame depends on: W, H and C, where a repeated tag replaces the
// earlier one. The rest live on in the stream's header line. `tag` must not be empty, since its
// first character is read at once.
bool parse_tag(std::string_view tag, Y4M_STREAM* s, std::string* error) {
    const std::string_view value = tag.substr(1);
    switch (tag[0]) {
        case 'W':
            return parse_dimension(value, "width", &s->width, error);
        case 'H':
            return parse_dimension(value, "height", &s->height, error);
        case 'C':
            s->colour_space = value;
            return parse_colour_space(value, &s->layout, error);
        case 'I':
            if (value.size() == 1 && std::strchr("ptbm?", value[0])) return true;
            return fail(error, "bad interlacing tag '" + std::string(tag) + "'");
        case 'F':
        case 'A':
            if (is_ratio(value)) return true;
            return fail(error, "bad header tag '" + std::string(tag) + "'");
        case 'X':
            return true;  // passed on as it is
        default:
            return fail(error, "unknown header tag '" + std::string(tag) + "'");
    }
}

// Runs after the last tag, because C may follow W and H and decides the chroma sizes and the bytes
// per sample.
bool set_plane_sizes(Y4M_STREAM* s, std::string* error) {
    // Taken in 64 bits: two numbers of nine digits overflow an int before the test below could see
    // it.
    const int64_t pixels = int64_t(s->width) * s->height;
    if (pixels > INT32_MAX)
        return fail(error, "a " + std::to_string(s->width) + "x" + std::to_string(s->height) +
                               " frame is too large");
    const Y4M_LAYOUT& l = s->layout;
    const size_t sample_bytes = l.depth > 8 ? 2 : 1;
    // Rounds up: at shift 1 a width of 5 gives (5 + 2 - 1) >> 1 = 3, where a plain shift would
    // give 2.
    s->chroma_width = l.mono ? 0 : (s->width + (1 << l.chroma_shift_x) - 1) >> l.chroma_shift_x;
    s->chroma_height = l.mono ? 0 : (s->height + (1 << l.chroma_shift_y) - 1) >> l.chroma_shift_y;
    s->plane_bytes[0] = size_t(pixels) * sample_bytes;
    s->plane_bytes[1] = s->plane_bytes[2] =
        size_t(s->chroma_width) * s->chroma_height * sample_bytes;
    s->frame_bytes = s->plane_bytes[0] + s->plane_bytes[1] + s->plane_bytes[2];
    return true;
}

// Reads up to and including the next newline into `line`; false at the end
// of the stream or past Y4M_LINE_MAX.
bool read_line_rest(FILE* in, std::string* line) {
    for (int c; (c = getc(in)) != EOF;) {
        // What the caller already put in `line` counts towards the limit. Callers tell an overlong
        // line from an early end by this same size, once ferror() is ruled out.
        if (line->size() >= Y4M_LINE_MAX) return false;
        line->push_back(char(c));
        if (c == '\n') return true;
    }
    return false;
}

std::string frame_name(int64_t frame) {
    return "frame " + std::to_string(frame);
}

// ffmpeg's muxer writes the chroma rows of these streams a byte short, which
// shows up as a bad marker where the next frame should start.
std::string bad_marker(const Y4M_STREAM& s, int64_t frame) {
    std::string message = frame_name(frame) + ": bad frame marker (expected FRAME)";
    if (s.layout.depth > 8 && s.layout.chroma_shift_x > 0 && s.width % 2)
        message +=
            "; ffmpeg writes odd-width subsampled streams deeper than 8 bits with short chroma "
            "rows, give it an even width";
    return message;
}

// Reads errno, so it has to be called right after the failed read, before another call can change
// it.
std::string read_error(FILE* in) {
    return ferror(in) ? std::string("cannot read the input: ") + std::strerror(errno) : "";
}

}  // namespace

bool parse_y4m_header(std::string_view line, Y4M_STREAM* stream, std::string* error) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    // The magic must be a whole word: "YUV4MPEG2X" is refused.
    if (!line.starts_with(MAGIC) || (line.size() > MAGIC.size() && line[MAGIC.size()] != ' '))
        return fail(error, NOT_Y4M);
    *stream = {};
    // Stands unless a C tag replaces it. Width and height start at 0, which no tag can set, so a 0
    // after the loop means the tag was missing.
    stream->colour_space = "420jpeg";  // the format's default
    stream->layout = {8, false, 1, 1};
    for (size_t at = MAGIC.size(); at < line.size();) {
        const size_t end = std::min(line.find(' ', at), line.size());
        const std::string_view tag = line.substr(at, end - at);
        // Two spaces in a row give an empty tag, which is skipped.
        if (!tag.empty() && !parse_tag(tag, stream, error)) return false;
        at = end + 1;
    }
    if (stream->width == 0) return fail(error, "the header has no width (W)");
    if (stream->height == 0) return fail(error, "the header has no height (H)");
    if (!set_plane_sizes(stream, error)) return false;
    stream->header = std::string(line) + '\n';
    return true;
}

bool read_y4m_header(FILE* in, Y4M_STREAM* stream, std::string* error) {
    // The first bytes are judged on their own, so input of another kind is refused without a
    // search for its first newline.
    std::string line(MAGIC.size(), '\0');
    const size_t got = fread(line.data(), 1, MAGIC.size(), in);
    if (got == 0) return fail(error, ferror(in) ? read_error(in) : EMPTY_INPUT);
    if (got < MAGIC.size() || line != MAGIC) return fail(error, NOT_Y4M);
    if (!read_line_rest(in, &line)) {
        if (ferror(in)) return fail(error, read_error(in));
        return fail(error, line.size() >= Y4M_LINE_MAX ? "the header line is too long"
                                                       : "the stream ends in its header");
    }
    return parse_y4m_header(line, stream, error);
}

FRAME_READ read_y4m_frame(FILE* in, const Y4M_STREAM& stream, int64_t frame,
                          std::string* frame_header, uint8_t* planes, std::string* error) {
    frame_header->clear();
    const auto failed = [error](std::string message) {
        *error = std::move(message);
        return FRAME_READ::FAILED;
    };
    // An end before the first byte is a clean END, an end after "FR" a truncated frame. A wrong
    // byte stops the read where it stands.
    for (size_t i = 0; i < FRAME_MARKER.size(); ++i) {
        const int c = getc(in);
        if (c == EOF) {
            if (ferror(in)) return failed(read_error(in));
            if (i == 0) return FRAME_READ::END;
            return failed(frame_name(frame) + " is truncated: the stream ends in its FRAME line");
        }
        if (c != FRAME_MARKER[i]) return failed(bad_marker(stream, frame));
        frame_header->push_back(char(c));
    }
    if (!read_line_rest(in, frame_header)) {
        if (ferror(in)) return failed(read_error(in));
        if (frame_header->size() >= Y4M_LINE_MAX)
            return failed(frame_name(frame) + ": the FRAME line is too long");
        return failed(frame_name(frame) + " is truncated: the stream ends in its FRAME line");
    }
    // The line ends in a newline, so there is a character here to look at. A space starts the
    // parameters; "FRAMES" is a bad marker.
    if ((*frame_header)[FRAME_MARKER.size()] != ' ' && (*frame_header)[FRAME_MARKER.size()] != '\n')
        return failed(bad_marker(stream, frame));
    // `planes` must have room for frame_bytes; the planes lie back to back.
    const size_t got = fread(planes, 1, stream.frame_bytes, in);
    if (got < stream.frame_bytes) {
        if (ferror(in)) return failed(read_error(in));
        return failed(frame_name(frame) +
                      " is truncated: " + std::to_string(stream.frame_bytes - got) + " of " +
                      std::to_string(stream.frame_bytes) + " bytes missing");
    }
    return FRAME_READ::FRAME;
}

int64_t samples_above_depth(const uint8_t* planes, const Y4M_STREAM& stream) {
    const int depth = stream.layout.depth;
    if (depth == 8) return 0;
    // Little-endian: a sample is above when its high byte is.
    int64_t above = 0;
    // Looks at the high bytes only. At 10 bits the shift is 2: 1023 is 0x03FF and 3 >> 2 is 0,
    // while 1024 is 0x0400 and 4 >> 2 is 1, which counts.
    for (size_t at = 1; at < stream.frame_bytes; at += 2)
        above += planes[at] >> (depth - 8) != 0;
    return above;
}

}  // namespace varnel::cli
