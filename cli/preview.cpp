/*
 * Turns one video frame, as it was and as it became, into a captioned comparison picture on an RGB
 * canvas in memory, then hands that canvas to libpng. preview_layout() fixes every position first,
 * and the drawing helpers rely on it because they do no clipping. Samples reach the canvas by two
 * paths: converted to RGB for the panels, and counted into bins for the histograms. sample_frame()
 * only points into the caller's buffer, so that buffer must outlive the drawing.
 * check_preview_path() stands apart and opens nothing, so it can run before there is a frame.
 */
#include "cli/preview.h"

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

namespace {

static_assert(sizeof(RGB) == 3, "rows of RGB are handed to libpng as they are");

constexpr RGB BACKGROUND = {24, 24, 24};
constexpr RGB HISTOGRAM_BACKGROUND = {48, 48, 48};
constexpr RGB CAPTION_COLOUR = {200, 200, 200};
constexpr RGB COMPONENT_COLOURS[3] = {{230, 230, 230}, {90, 150, 255}, {255, 100, 90}};
constexpr const char* SIDE_CAPTIONS[2] = {"before", "after"};
constexpr const char* COMPONENT_CAPTIONS[3] = {"Y", "Cb", "Cr"};

struct CANVAS {
    int width;
    int height;
    std::unique_ptr<RGB[]> pixels;
};

// No bounds check: callers must stay inside the canvas. The cast makes the index arithmetic size_t
// rather than int.
RGB* pixel(CANVAS* canvas, int x, int y) {
    return &canvas->pixels[size_t(y) * canvas->width + x];
}

void fill(CANVAS* canvas, int left, int top, int width, int height, RGB colour) {
    for (int y = top; y < top + height; ++y)
        std::fill_n(pixel(canvas, left, y), width, colour);
}

// The captions' letters, 5 x 7, one row a byte, the leftmost pixel in bit 4.
struct GLYPH {
    char letter;
    uint8_t rows[7];
};

// Holds just the letters the captions use, so a new caption text needs its letters added here.
constexpr GLYPH GLYPHS[] = {
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}},
    {'b', {0x10, 0x10, 0x1E, 0x11, 0x11, 0x11, 0x1E}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}},
    {'f', {0x06, 0x08, 0x1C, 0x08, 0x08, 0x08, 0x08}},
    {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}},
    {'r', {0x00, 0x00, 0x16, 0x18, 0x10, 0x10, 0x10}},
    {'t', {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}},
};
// 14 / 7 = 2 canvas pixels to a font pixel. The advance is then 12: five columns of letter and one
// blank, doubled.
constexpr int GLYPH_SCALE = CAPTION_HEIGHT / 7;
constexpr int GLYPH_ADVANCE = 6 * GLYPH_SCALE;

const GLYPH* find_glyph(char letter) {
    for (const GLYPH& glyph : GLYPHS)
        if (glyph.letter == letter) return &glyph;
    return nullptr;
}

void draw_caption(CANVAS* canvas, std::string_view text, RGB colour, int left, int top) {
    for (const char letter : text) {
        // A letter without a glyph draws nothing but still advances, leaving a gap.
        const GLYPH* glyph = find_glyph(letter);
        for (int row = 0; glyph && row < 7; ++row)
            for (int column = 0; column < 5; ++column)
                if (glyph->rows[row] >> (4 - column) & 1)
                    fill(canvas, left + column * GLYPH_SCALE, top + row * GLYPH_SCALE, GLYPH_SCALE,
                         GLYPH_SCALE, colour);
        left += GLYPH_ADVANCE;
    }
}

int bytes_per_sample(int depth) {
    return depth > 8 ? 2 : 1;
}

// Rows are taken as packed, with no padding between them. At two bytes a sample the low byte comes
// first: 0x34, 0x12 reads as 0x1234.
int sample_at(const SAMPLE_PLANE& plane, int bytes, int x, int y) {
    const uint8_t* s = plane.data + (size_t(y) * plane.width + x) * bytes;
    return bytes == 1 ? s[0] : s[0] | s[1] << 8;
}

const SAMPLE_PLANE& component_plane(const SAMPLE_FRAME& frame, int component) {
    return component == 0 ? frame.y : component == 1 ? frame.cb : frame.cr;
}

RGB pixel_rgb(const SAMPLE_FRAME& frame, int x, int y) {
    const int bytes = bytes_per_sample(frame.depth);
    const int luma = sample_at(frame.y, bytes, x, y);
    if (!frame.cb.data) {
        // Mid-scale chroma, 512 at 10 bits, makes both colour differences zero, so a mono frame
        // comes out grey.
        const int neutral = 128 << (frame.depth - 8);
        return rgb_from_ycbcr(luma, neutral, neutral, frame.depth);
    }
    // Each pixel takes the chroma sample covering it, without interpolation: with a shift of 1,
    // columns 4 and 5 both read chroma column 2.
    const int cx = x >> frame.chroma_shift_x;
    const int cy = y >> frame.chroma_shift_y;
    return rgb_from_ycbcr(luma, sample_at(frame.cb, bytes, cx, cy),
                          sample_at(frame.cr, bytes, cx, cy), frame.depth);
}

// The frame shrunk by `factor`, from the top-left pixel of each block.
void draw_panel(CANVAS* canvas, const SAMPLE_FRAME& frame, int factor, int left, int top) {
    // Going on while py * factor is inside the frame gives the same rounded-up count as
    // preview_layout(): 1081 rows at factor 2 make 541.
    for (int py = 0; py * factor < frame.y.height; ++py) {
        RGB* row = pixel(canvas, left, top + py);
        for (int px = 0; px * factor < frame.y.width; ++px)
            row[px] = pixel_rgb(frame, px * factor, py * factor);
    }
}

using HISTOGRAM = std::array<uint32_t, HISTOGRAM_BINS>;

HISTOGRAM histogram_of(const SAMPLE_PLANE& plane, int depth) {
    HISTOGRAM histogram{};
    if (!plane.data) return histogram;
    const int bytes = bytes_per_sample(depth);
    for (int y = 0; y < plane.height; ++y) {
        for (int x = 0; x < plane.width; ++x) {
            // A sample stored in two bytes can exceed its stated depth: 4095 at 10 bits shifts to
            // 1023, which the clamp puts in bin 255 instead of past the array.
            const int bin = sample_at(plane, bytes, x, y) >> (depth - 8);
            ++histogram[std::min(bin, HISTOGRAM_BINS - 1)];
        }
    }
    return histogram;
}

// Bars on a logarithmic scale up to `peak`, so that thinly held values, the
// ones the filter merges away, stay visible beside the crowded ones. The bins
// share out the width, bin b taking columns b * width / HISTOGRAM_BINS on.
void draw_histogram(CANVAS* canvas, const HISTOGRAM& histogram, uint32_t peak, RGB colour, int left,
                    int top, int width) {
    fill(canvas, left, top, width, HISTOGRAM_HEIGHT, HISTOGRAM_BACKGROUND);
    // An empty histogram stops at its background; log1p(0) is 0 and would be divided by below.
    if (peak == 0) return;
    const double scale = HISTOGRAM_HEIGHT / std::log1p(double(peak));
    for (int bin = 0; bin < HISTOGRAM_BINS; ++bin) {
        const uint32_t count = histogram[size_t(bin)];
        if (count == 0) continue;
        // With a peak of 1,000,000 a count of 1 stands 3 pixels high, 100 stands 21 and the peak
        // the full 64. No count may exceed `peak`, or its bar would rise above the box.
        const int bar = std::max(1, int(std::lround(std::log1p(double(count)) * scale)));
        // Both edges come from the same formula, so neighbouring bars meet without gap or overlap:
        // at width 640, bin 1 takes columns 2 to 4 and bin 2 starts at 5.
        const int from = bin * width / HISTOGRAM_BINS;
        const int to = (bin + 1) * width / HISTOGRAM_BINS;
        fill(canvas, left + from, top + HISTOGRAM_HEIGHT - bar, to - from, bar, colour);
    }
}

bool write_png(const CANVAS& canvas, const char* path, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(canvas.width);
    image.height = png_uint_32(canvas.height);
    image.format = PNG_FORMAT_RGB;
    // The zeros ask for no conversion to 8 bits and for tightly packed rows, which is why RGB must
    // have no padding.
    if (png_image_write_to_file(&image, path, 0, canvas.pixels.get(), 0, nullptr)) return true;
    *error = image.message;
    return false;
}

int ceil_div(int a, int b) {
    return (a + b - 1) / b;
}

// Why a file at `path` could not be written (an errno), or 0.
int preview_path_fault(const char* path) {
    struct stat file;
    if (stat(path, &file) == 0) {
        if (S_ISDIR(file.st_mode)) return EISDIR;
        return access(path, W_OK) == 0 ? 0 : errno;
    }
    // ENOENT may mean a free name or a missing folder; checking the folder below tells them apart.
    if (errno != ENOENT) return errno;  // a folder on the way that is a file, say
    const std::string_view name = path;
    const size_t slash = name.rfind('/');
    // The slash is kept so that "/p.png" yields "/" and not an empty name.
    const std::string folder =
        slash == std::string_view::npos ? "." : std::string(name.substr(0, slash + 1));
    // Creating an entry in a folder takes both write and search permission.
    return access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

}  // namespace

// The planes lie back to back as Y, Cb, Cr. A null `cb.data` is how the drawing code recognises
// mono.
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
    // `s` scales the 8-bit limits to the depth: at 10 bits black is 64 and white 940. Codes beyond
    // them are clamped, and 8-bit luma 126 with neutral chroma gives grey 128.
    const double s = double(1 << (depth - 8));
    const double luma = (y - 16 * s) / (219 * s);
    const double pb = (cb - 128 * s) / (224 * s);
    const double pr = (cr - 128 * s) / (224 * s);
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
    // A 1920 x 1080 frame needs 3 across and 2 down, so it shrinks by 3 to a 640 x 360 panel. In
    // colour the picture is then 1304 x 664, with histograms at 412, 502 and 592.
    l.shrink = std::max(ceil_div(frame_width, PREVIEW_MAX_PANEL),
                        ceil_div(frame_height, PREVIEW_MAX_PANEL));
    l.panel_width = ceil_div(frame_width, l.shrink);
    l.panel_height = ceil_div(frame_height, l.shrink);
    l.column = std::max(l.panel_width, HISTOGRAM_MIN_WIDTH);
    l.components = mono ? 1 : 3;
    l.width = 3 * PREVIEW_MARGIN + 2 * l.column;
    l.panel_top = PREVIEW_MARGIN + CAPTION_HEIGHT + CAPTION_GAP;
    int bottom = l.panel_top + l.panel_height;
    for (int component = 0; component < 3; ++component) {
        l.histogram_top[component] = bottom + PREVIEW_MARGIN + CAPTION_HEIGHT + CAPTION_GAP;
        // Only components present move `bottom` on, so the unused tops of a mono layout add
        // nothing to the height.
        if (component < l.components) bottom = l.histogram_top[component] + HISTOGRAM_HEIGHT;
    }
    l.height = bottom + PREVIEW_MARGIN;
    return l;
}

bool write_preview(const SAMPLE_FRAME& before, const SAMPLE_FRAME& after, const char* path,
                   std::string* error) {
    // The layout comes from `before` alone; an `after` of another size would be drawn outside its
    // column.
    const PREVIEW_LAYOUT l = preview_layout(before.y.width, before.y.height, !before.cb.data);
    CANVAS canvas = {l.width, l.height,
                     std::unique_ptr<RGB[]>(new (std::nothrow) RGB[size_t(l.width) * l.height])};
    if (!canvas.pixels) {
        *error = "out of memory";
        return false;
    }
    // new leaves the pixels uninitialised, so this fill must come before the drawing.
    fill(&canvas, 0, 0, l.width, l.height, BACKGROUND);

    const SAMPLE_FRAME* frames[2] = {&before, &after};
    for (int side = 0; side < 2; ++side) {
        const int left = PREVIEW_MARGIN + side * (l.column + PREVIEW_MARGIN);
        draw_caption(&canvas, SIDE_CAPTIONS[side], CAPTION_COLOUR, left, PREVIEW_MARGIN);
        draw_panel(&canvas, *frames[side], l.shrink, left, l.panel_top);
    }
    for (int component = 0; component < l.components; ++component) {
        const HISTOGRAM seen[2] = {histogram_of(component_plane(before, component), before.depth),
                                   histogram_of(component_plane(after, component), after.depth)};
        // One peak for both sides, so that equal counts before and after give bars of equal
        // height.
        const uint32_t peak = std::max(*std::max_element(seen[0].begin(), seen[0].end()),
                                       *std::max_element(seen[1].begin(), seen[1].end()));
        const int top = l.histogram_top[component];
        const RGB colour = COMPONENT_COLOURS[component];
        for (int side = 0; side < 2; ++side) {
            const int left = PREVIEW_MARGIN + side * (l.column + PREVIEW_MARGIN);
            draw_caption(&canvas, COMPONENT_CAPTIONS[component], colour, left,
                         top - CAPTION_GAP - CAPTION_HEIGHT);
            draw_histogram(&canvas, seen[side], peak, colour, left, top, l.column);
        }
    }
    return write_png(canvas, path, error);
}
