/*
 * Draws one frame before and after filtering, with maps of change and histograms, and writes it as
 * a PNG. write_preview() takes the sizes and positions from preview_layout(), paints a CANVAS in
 * memory from back to front, encodes it with libpng and only then hands the bytes to
 * write_whole_file(). The drawing functions read samples through SAMPLE_FRAME views, which own
 * nothing, so the plane buffers must last until write_preview() returns. check_preview_path()
 * stands apart: it tests the destination without drawing.
 */
#include "cli/watch/preview.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace varnel::cli {

namespace {

static_assert(sizeof(RGB) == 3, "rows of RGB are handed to libpng as they are");

constexpr RGB BACKGROUND = {24, 24, 24};
constexpr RGB HISTOGRAM_BACKGROUND = {48, 48, 48};
constexpr RGB CAPTION_COLOUR = {200, 200, 200};
constexpr RGB GRID_COLOUR = {72, 72, 72};
// Indexed by component, 0 to 2 for Y, Cb and Cr, in step with COMPONENT_CAPTIONS and
// component_plane().
constexpr RGB COMPONENT_COLOURS[3] = {{230, 230, 230}, {90, 150, 255}, {255, 100, 90}};
constexpr const char* SIDE_CAPTIONS[2] = {"before", "after"};
constexpr const char* COMPONENT_CAPTIONS[3] = {"Y", "Cb", "Cr"};
constexpr const char* HISTOGRAM_NOTE = "log scale, lines at 10, 100, 1000...";
constexpr int AXIS_TICKS[] = {0, 64, 128, 192, 256};  // bins; the last is the top value

// Rows run from the top down with no padding between them, which encode_png() relies on when it
// passes a row stride of 0.
struct CANVAS {
    int width;
    int height;
    std::unique_ptr<RGB[]> pixels;
};

// The position must lie on the canvas: there is no check here or in fill(), so callers keep to the
// places preview_layout() gives.
RGB* pixel(CANVAS* canvas, int x, int y) {
    return &canvas->pixels[size_t(y) * canvas->width + x];
}

void fill(CANVAS* canvas, int left, int top, int width, int height, RGB colour) {
    for (int y = top; y < top + height; ++y)
        std::fill_n(pixel(canvas, left, y), width, colour);
}

// The captions' letters, 5 x 7, one row a byte, the leftmost pixel in bit 4:
// those the captions, notes and axes use. A character without one is a space.
struct GLYPH {
    char letter;
    uint8_t rows[7];
};

constexpr GLYPH GLYPHS[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}},
    {'b', {0x10, 0x10, 0x1E, 0x11, 0x11, 0x11, 0x1E}},
    {'c', {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}},
    {'f', {0x06, 0x08, 0x1C, 0x08, 0x08, 0x08, 0x08}},
    {'g', {0x00, 0x00, 0x0F, 0x10, 0x13, 0x11, 0x0F}},
    {'h', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}},
    {'l', {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'m', {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11}},
    {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}},
    {'r', {0x00, 0x00, 0x16, 0x18, 0x10, 0x10, 0x10}},
    {'s', {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E}},
    {'t', {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}},
    {'w', {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A}},
    {'x', {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}},
};
// Canvas pixels per font pixel: 14 / 7 = 2 for captions and 7 / 7 = 1 for labels. A height that is
// not a multiple of 7 would be rounded down here.
constexpr int CAPTION_SCALE = CAPTION_HEIGHT / 7;
constexpr int LABEL_SCALE = LABEL_HEIGHT / 7;

const GLYPH* find_glyph(char letter) {
    for (const GLYPH& glyph : GLYPHS)
        if (glyph.letter == letter) return &glyph;
    return nullptr;
}

// Each letter takes 5 columns and a gap of 1, with no gap after the last: "1023" at scale 1 is 6 *
// 4 - 1 = 23 wide. Empty text is handled apart, as the formula would give -1.
int text_width(std::string_view text, int scale) {
    return text.empty() ? 0 : (6 * int(text.size()) - 1) * scale;
}

// Draws `text` at `scale` with its top-left corner at (left, top); letters
// that would pass `right` are left out. Returns where the text ends.
int draw_text(CANVAS* canvas, std::string_view text, RGB colour, int left, int top, int scale,
              int right) {
    for (const char letter : text) {
        // Stops at the first letter that does not fit, so text is cut at its end and never has a
        // letter missing in the middle for lack of room.
        if (left + 5 * scale > right) break;
        const GLYPH* glyph = find_glyph(letter);
        for (int row = 0; glyph && row < 7; ++row)
            for (int column = 0; column < 5; ++column)
                if (glyph->rows[row] >> (4 - column) & 1)
                    fill(canvas, left + column * scale, top + row * scale, scale, scale, colour);
        // Also moves on for a character without a glyph, which is how a space is made. The
        // returned position therefore includes the gap after the last letter.
        left += 6 * scale;
    }
    return left;
}

// A caption over a part of a column, and a note in small letters after it,
// its foot on the caption's.
void draw_caption(CANVAS* canvas, std::string_view caption, RGB colour, std::string_view note,
                  int left, int top, int column) {
    const int right = left + column;
    const int end = draw_text(canvas, caption, colour, left, top, CAPTION_SCALE, right);
    // Starts one small letter's width after the caption and 14 - 7 = 7 pixels lower, so both stand
    // on the same foot. An empty note draws nothing.
    draw_text(canvas, note, CAPTION_COLOUR, end + 6 * LABEL_SCALE,
              top + CAPTION_HEIGHT - LABEL_HEIGHT, LABEL_SCALE, right);
}

int bytes_per_sample(int depth) {
    return depth > 8 ? 2 : 1;
}

// Rows are taken to follow each other without padding, so the plane's width is also its stride.
// Two-byte samples have the low byte first: bytes 0x02, 0x01 read as 258.
int sample_at(const SAMPLE_PLANE& plane, int bytes, int x, int y) {
    const uint8_t* s = plane.data + (size_t(y) * plane.width + x) * bytes;
    return bytes == 1 ? s[0] : s[0] | s[1] << 8;
}

// Returns a reference into `frame`, which must outlive it.
const SAMPLE_PLANE& component_plane(const SAMPLE_FRAME& frame, int component) {
    return component == 0 ? frame.y : component == 1 ? frame.cb : frame.cr;
}

RGB pixel_rgb(const SAMPLE_FRAME& frame, int x, int y) {
    const int bytes = bytes_per_sample(frame.depth);
    const int luma = sample_at(frame.y, bytes, x, y);
    // A mono frame gets the middle chroma code, 128 at 8 bits and 512 at 10, which adds no colour,
    // so the result is grey.
    if (!frame.cb.data) {
        const int neutral = 128 << (frame.depth - 8);
        return rgb_from_ycbcr(luma, neutral, neutral, frame.depth);
    }
    // Several pixels share one chroma sample: with both shifts 1, the pixel (5, 3) takes its
    // chroma from (2, 1).
    const int cx = x >> frame.chroma_shift_x;
    const int cy = y >> frame.chroma_shift_y;
    return rgb_from_ycbcr(luma, sample_at(frame.cb, bytes, cx, cy),
                          sample_at(frame.cr, bytes, cx, cy), frame.depth);
}

// The frame as the layout shows it: shrunk, from the top-left pixel of each
// block, and cropped to its rows.
void draw_panel(CANVAS* canvas, const SAMPLE_FRAME& frame, const PREVIEW_LAYOUT& l, int left,
                int top) {
    for (int py = 0; py < l.panel_height; ++py) {
        RGB* row = pixel(canvas, left, top + py);
        // panel_width is rounded up, yet the last sample stays inside the frame: 1920 pixels
        // shrunk by 3 give 640 columns, the last from x = 639 * 3 = 1917.
        for (int px = 0; px < l.panel_width; ++px)
            row[px] = pixel_rgb(frame, px * l.shrink, l.first_row + py * l.shrink);
    }
}

// |change| in Y from `previous` to `frame` as grey, CHANGE_GAIN a code of 8
// bits, sampled as the panel is.
void draw_change(CANVAS* canvas, const SAMPLE_FRAME& frame, const SAMPLE_FRAME& previous,
                 const PREVIEW_LAYOUT& l, int left, int top) {
    const int bytes = bytes_per_sample(frame.depth);
    for (int py = 0; py < l.panel_height; ++py) {
        RGB* row = pixel(canvas, left, top + py);
        for (int px = 0; px < l.panel_width; ++px) {
            const int x = px * l.shrink, y = l.first_row + py * l.shrink;
            const int change =
                std::abs(sample_at(frame.y, bytes, x, y) - sample_at(previous.y, bytes, x, y));
            // The gain is applied before scaling down to 8 bits, so that small changes at deeper
            // formats survive: at 10 bits a change of 1 gives 32 >> 2 = 8, where shifting first
            // would give 0. At 8 bits a change of 8 gives 256, capped to 255.
            const auto grey = uint8_t(std::min(255, (change * CHANGE_GAIN) >> (frame.depth - 8)));
            row[px] = {grey, grey, grey};
        }
    }
}

// Which rows a cropped panel shows; nothing when it shows them all.
std::string crop_note(const PREVIEW_LAYOUT& l, int frame_height) {
    const int last_row = l.first_row + (l.panel_height - 1) * l.shrink;
    // The last shown row stands for a block of `shrink` rows, so the panel is complete when that
    // block reaches the frame's end. A 240 x 1000 frame is cropped and gets "rows 260 to 739 of
    // 1000".
    if (l.first_row == 0 && last_row + l.shrink >= frame_height) return "";
    return "rows " + std::to_string(l.first_row) + " to " + std::to_string(last_row) + " of " +
           std::to_string(frame_height);
}

std::string change_note(const PREVIEW_FRAMES& frames) {
    if (!frames.has_previous) return "of Y: none, the first frame";
    return "of Y since frame " + std::to_string(frames.frame - 1) + ", x" +
           std::to_string(CHANGE_GAIN);
}

using HISTOGRAM = std::array<uint32_t, HISTOGRAM_BINS>;

HISTOGRAM histogram_of(const SAMPLE_PLANE& plane, int depth) {
    HISTOGRAM histogram{};
    // An absent plane counts as no samples at all.
    if (!plane.data) return histogram;
    const int bytes = bytes_per_sample(depth);
    for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x) {
            const int bin = sample_at(plane, bytes, x, y) >> (depth - 8);
            // Two bytes can hold more than the depth's top code: at 10 bits a stored 1100 gives
            // bin 275, past the end of the array, so it is counted in bin 255.
            ++histogram[std::min(bin, HISTOGRAM_BINS - 1)];
        }
    }
    return histogram;
}

// The height of a bar of `count` on the logarithmic scale whose top is `peak`.
int bar_height(double count, uint32_t peak) {
    // Adding 1 inside the logarithm puts a count of 0 at height 0. With a peak of 1000, a count of
    // 10 is 22 pixels high, 100 is 43 and 1000 the full 64. `peak` must not be 0, as its logarithm
    // is the divisor.
    return int(std::lround(std::log1p(count) * HISTOGRAM_HEIGHT / std::log1p(double(peak))));
}

// Bars on a logarithmic scale up to `peak`, so that thinly held values, the
// ones the filter merges away, stay visible beside the crowded ones, over a
// line at each power of ten from 10. The bins share out the width, bin b
// taking columns b * width / HISTOGRAM_BINS on.
void draw_histogram(CANVAS* canvas, const HISTOGRAM& histogram, uint32_t peak, RGB colour, int left,
                    int top, int width) {
    fill(canvas, left, top, width, HISTOGRAM_HEIGHT, HISTOGRAM_BACKGROUND);
    // Without samples there is no scale; only the background is left, and bar_height() is not
    // called with a peak of 0.
    if (peak == 0) return;
    // The lines go in before the bars, which then cover them. `count` is a double, so multiplying
    // by ten past the largest peak does not wrap round and the loop ends.
    for (double count = 10; count <= peak; count *= 10)
        fill(canvas, left, top + HISTOGRAM_HEIGHT - bar_height(count, peak), width, 1, GRID_COLOUR);
    for (int bin = 0; bin < HISTOGRAM_BINS; ++bin) {
        const uint32_t count = histogram[size_t(bin)];
        if (count == 0) continue;
        const int bar = std::max(1, bar_height(count, peak));
        // Both edges come from the same formula, so neighbouring bins meet without gap or overlap.
        // At a width of 640, bin 1 takes columns 2 to 4. The layout's columns are at least
        // HISTOGRAM_BINS wide, so each bin has at least one.
        const int from = bin * width / HISTOGRAM_BINS;
        const int to = (bin + 1) * width / HISTOGRAM_BINS;
        fill(canvas, left + from, top + HISTOGRAM_HEIGHT - bar, to - from, bar, colour);
    }
}

// Ticks under the histogram at a quarter of the range each, with the sample
// values they stand for at the stream's depth, kept within the column.
void draw_axis(CANVAS* canvas, int depth, int left, int top, int width) {
    for (const int bin : AXIS_TICKS) {
        // Bin 256 lies one past the last bin, so its tick would fall just outside the column; in a
        // column of 640 it is moved from 640 to 639.
        const int x = left + std::min(bin * width / HISTOGRAM_BINS, width - 1);
        fill(canvas, x, top, 1, AXIS_TICK, CAPTION_COLOUR);
        // The last tick is capped to the top code: at 10 bits, bin 64 is labelled 256, and bin 256
        // is labelled 1023 rather than 1024.
        const int value = std::min(bin << (depth - 8), (1 << depth) - 1);
        const std::string number = std::to_string(value);
        const int number_width = text_width(number, LABEL_SCALE);
        // Centred under its tick, then pushed inside the column; otherwise draw_text() would drop
        // digits at the right edge. In a column of 640 starting at 0, "1023" moves from 628 to
        // 617.
        const int number_left = std::clamp(x - number_width / 2, left, left + width - number_width);
        draw_text(canvas, number, CAPTION_COLOUR, number_left, top + AXIS_TICK + 2, LABEL_SCALE,
                  left + width);
    }
}

// The picture as a PNG file's bytes, in memory, so that a failed write is
// told in the system's words; false, saying why in `error`.
bool encode_png(const CANVAS& canvas, std::unique_ptr<uint8_t[]>* png, size_t* bytes,
                std::string* error) {
    // libpng's simplified interface expects the structure zeroed and its version set before use.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(canvas.width);
    image.height = png_uint_32(canvas.height);
    image.format = PNG_FORMAT_RGB;
    // An upper bound on the encoded size, so one buffer is enough; on success libpng replaces
    // `size` with the bytes used, and only those belong to the file.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    png->reset(new (std::nothrow) uint8_t[size]);
    if (!*png) {
        *error = "out of memory";
        return false;
    }
    // The zeros ask for no reduction to 8 bits and for a row stride worked out from the width; the
    // null is the colour map, which RGB does not need.
    if (png_image_write_to_memory(&image, png->get(), &size, 0, canvas.pixels.get(), 0, nullptr)) {
        *bytes = size;
        return true;
    }
    *error = image.message;
    return false;
}

// Rounds up, for `a` not negative and `b` positive: 1080 over 640 gives 2.
int ceil_div(int a, int b) {
    return (a + b - 1) / b;
}

// Why a file at `path` could not be written (an errno), or 0.
int preview_path_fault(const char* path) {
    struct stat file;
    if (stat(path, &file) == 0) {
        if (S_ISDIR(file.st_mode)) return EISDIR;
        // An existing file needs only to be writable here; its folder is not looked at.
        return access(path, W_OK) == 0 ? 0 : errno;
    }
    if (errno != ENOENT) return errno;  // a folder on the way that is a file, say
    const std::string_view name = path;
    const size_t slash = name.rfind('/');
    // The slash is kept so that a file in the root gives "/" and not an empty name: "out/p.png"
    // gives "out/", and "p.png" gives ".".
    const std::string folder =
        slash == std::string_view::npos ? "." : std::string(name.substr(0, slash + 1));
    // Making a new file takes both write and search permission on its folder.
    return access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

}  // namespace

// Copies no samples: the pointers lead into `planes`, where Y, Cb and Cr lie one after the other.
// For a mono stream the chroma pointers become null, which is what the drawing code tests for.
SAMPLE_FRAME sample_frame(const uint8_t* planes, const Y4M_STREAM& stream) {
    const uint8_t* cb = planes + stream.plane_bytes[0];
    const uint8_t* cr = cb + stream.plane_bytes[1];
    const bool mono = stream.layout.mono;
    return {{planes, stream.width, stream.height},
            {mono ? nullptr : cb, stream.chroma_width, stream.chroma_height},
            {mono ? nullptr : cr, stream.chroma_width, stream.chroma_height},
            stream.layout.depth,
            stream.layout.chroma_shift_x,
            stream.layout.chroma_shift_y};
}

RGB rgb_from_ycbcr(int y, int cb, int cr, int depth) {
    // Scales the 8-bit limits to the depth, which must be at least 8. At 10 bits s is 4, so Y =
    // 940 gives (940 - 64) / 876 = 1, which is white with neutral chroma.
    const double s = double(1 << (depth - 8));
    const double luma = (y - 16 * s) / (219 * s);
    const double pb = (cb - 128 * s) / (224 * s);
    const double pr = (cr - 128 * s) / (224 * s);
    // Samples outside the limited range give values below 0 or above 1; they are clamped before
    // the cast, which would otherwise wrap them.
    const auto code = [](double v) { return uint8_t(std::clamp(std::lround(v * 255), 0L, 255L)); };
    return {code(luma + 1.402 * pr), code(luma - 0.344136 * pb - 0.714136 * pr),
            code(luma + 1.772 * pb)};
}

bool check_preview_path(const char* path, std::string* error) {
    if (const int fault = preview_path_fault(path)) {
        *error = "cannot write the preview '" + std::string(path) + "': " + std::strerror(fault);
        return false;
    }
    return true;
}

PREVIEW_LAYOUT preview_layout(int frame_width, int frame_height, bool mono) {
    PREVIEW_LAYOUT l;
    // Shrunk to fit the width, and further to fit the height while the panel
    // stays as wide as a histogram; the middle rows of a frame still too tall.
    const int to_fit_height = ceil_div(frame_height, PREVIEW_MAX_PANEL_HEIGHT);
    // 1920 x 1080 gives max(3, min(3, 7)) = 3 and a panel of 640 x 360. 720 x 1920 gives max(2,
    // min(4, 2)) = 2, as 4 would leave it narrower than 256. For frames under 256 wide the inner
    // value is 0, and the outer maximum keeps the factor at 1.
    l.shrink = std::max(ceil_div(frame_width, PREVIEW_MAX_PANEL),
                        std::min(to_fit_height, frame_width / HISTOGRAM_MIN_WIDTH));
    l.panel_width = ceil_div(frame_width, l.shrink);
    const int rows = ceil_div(frame_height, l.shrink);
    l.panel_height = std::min(rows, PREVIEW_MAX_PANEL_HEIGHT);
    // Halved before multiplying, so the first row is a multiple of `shrink`. 720 x 1920 has 960
    // shrunk rows, of which 480 are shown, from row 240 * 2 = 480 of the frame.
    l.first_row = (rows - l.panel_height) / 2 * l.shrink;
    l.column = std::max(l.panel_width, HISTOGRAM_MIN_WIDTH);
    l.components = mono ? 1 : 3;
    l.width = 3 * PREVIEW_MARGIN + 2 * l.column;
    constexpr int CAPTION = CAPTION_HEIGHT + CAPTION_GAP;
    // The tops are those of the parts themselves, with room left for a caption above each. For
    // 1920 x 1080 in colour, the panel starts at 26, the change map at 412 and the histograms at
    // 798, 900 and 1002, and the height is 1086.
    l.panel_top = PREVIEW_MARGIN + CAPTION;
    l.change_top = l.panel_top + l.panel_height + PREVIEW_MARGIN + CAPTION;
    int bottom = l.change_top + l.panel_height;
    for (int component = 0; component < 3; ++component) {
        l.histogram_top[component] = bottom + PREVIEW_MARGIN + CAPTION;
        // Only components that are drawn take up height, so a mono picture ends after its Y
        // histogram; the other tops are still set, but draw_histograms() does not use them.
        if (component < l.components)
            bottom = l.histogram_top[component] + HISTOGRAM_HEIGHT + AXIS_HEIGHT;
    }
    l.height = bottom + PREVIEW_MARGIN;
    return l;
}

namespace {

// Side 0 is before and side 1 after; with a column of 640 they start at 8 and 656.
int column_left(const PREVIEW_LAYOUT& l, int side) {
    return PREVIEW_MARGIN + side * (l.column + PREVIEW_MARGIN);
}

// Undoes the space preview_layout() adds above a part: a panel top of 26 puts its caption at 8.
int caption_top(int part_top) {
    return part_top - CAPTION_GAP - CAPTION_HEIGHT;
}

// Each side's frame, and beneath it the map of its change.
void draw_frames(CANVAS* canvas, const PREVIEW_LAYOUT& l, const PREVIEW_FRAMES& frames) {
    const SAMPLE_FRAME* shown[2] = {&frames.before, &frames.after};
    // Each side is compared with its own kind: source with source, written frame with written
    // frame.
    const SAMPLE_FRAME* previous[2] = {&frames.previous_before, &frames.previous_after};
    const std::string note = change_note(frames);
    const std::string crop = crop_note(l, frames.before.y.height);
    for (int side = 0; side < 2; ++side) {
        const int left = column_left(l, side);
        draw_caption(canvas, SIDE_CAPTIONS[side], CAPTION_COLOUR, crop, left,
                     caption_top(l.panel_top), l.column);
        draw_panel(canvas, *shown[side], l, left, l.panel_top);
        draw_caption(canvas, "change", CAPTION_COLOUR, note, left, caption_top(l.change_top),
                     l.column);
        // With no earlier frame, the frame is compared with itself, which gives a black map and
        // leaves the previous planes unread.
        const SAMPLE_FRAME& from = frames.has_previous ? *previous[side] : *shown[side];
        draw_change(canvas, *shown[side], from, l, left, l.change_top);
    }
}

// Each component's histograms, on one scale for both sides.
void draw_histograms(CANVAS* canvas, const PREVIEW_LAYOUT& l, const PREVIEW_FRAMES& frames) {
    const int depth = frames.before.depth;
    for (int component = 0; component < l.components; ++component) {
        const HISTOGRAM seen[2] = {histogram_of(component_plane(frames.before, component), depth),
                                   histogram_of(component_plane(frames.after, component), depth)};
        // The highest bin of either side sets the scale for both, so equal heights on the left and
        // right mean equal counts.
        const uint32_t peak = std::max(*std::max_element(seen[0].begin(), seen[0].end()),
                                       *std::max_element(seen[1].begin(), seen[1].end()));
        const int top = l.histogram_top[component];
        const RGB colour = COMPONENT_COLOURS[component];
        for (int side = 0; side < 2; ++side) {
            const int left = column_left(l, side);
            draw_caption(canvas, COMPONENT_CAPTIONS[component], colour, HISTOGRAM_NOTE, left,
                         caption_top(top), l.column);
            draw_histogram(canvas, seen[side], peak, colour, left, top, l.column);
            draw_axis(canvas, depth, left, top + HISTOGRAM_HEIGHT, l.column);
        }
    }
}

}  // namespace

bool write_preview(const PREVIEW_FRAMES& frames, const WHOLE_FILE_PLACE& place,
                   std::string* error) {
    const auto cannot_write = [&place, error](const std::string& reason) {
        *error = "cannot write the preview '" + place.path + "': " + reason;
        return false;
    };
    const SAMPLE_FRAME& before = frames.before;
    // Missing chroma in the frame before filtering decides for the whole picture that it is mono.
    const PREVIEW_LAYOUT l = preview_layout(before.y.width, before.y.height, !before.cb.data);
    CANVAS canvas = {l.width, l.height,
                     std::unique_ptr<RGB[]>(new (std::nothrow) RGB[size_t(l.width) * l.height])};
    // The allocation above returns null on failure instead of throwing, so a lack of memory here
    // is reported as a preview error.
    if (!canvas.pixels) return cannot_write("out of memory");
    // Must come first: the new pixels hold no defined values, and the parts drawn afterwards do
    // not cover the margins.
    fill(&canvas, 0, 0, l.width, l.height, BACKGROUND);
    draw_frames(&canvas, l, frames);
    draw_histograms(&canvas, l, frames);
    std::unique_ptr<uint8_t[]> png;
    size_t png_bytes = 0;
    std::string reason;
    // Nothing has touched the destination so far, so a failure up to here leaves it as it was.
    if (!encode_png(canvas, &png, &png_bytes, &reason)) return cannot_write(reason);
    return write_whole_file(place, "the preview", {png.get(), png_bytes}, error);
}

}  // namespace varnel::cli
