#include "cli/preview.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

static_assert(sizeof(RGB) == 3, "rows of RGB are handed to libpng as they are");

constexpr RGB BACKGROUND = {24, 24, 24};
constexpr RGB HISTOGRAM_BACKGROUND = {48, 48, 48};
constexpr RGB COMPONENT_COLOURS[3] = {{230, 230, 230}, {90, 150, 255}, {255, 100, 90}};

struct CANVAS {
    int width;
    int height;
    std::vector<RGB> pixels;
};

void fill(CANVAS* canvas, int left, int top, int width, int height, RGB colour) {
    for (int y = top; y < top + height; ++y)
        std::fill_n(&canvas->pixels[size_t(y) * canvas->width + left], width, colour);
}

int bytes_per_sample(int depth) {
    return depth > 8 ? 2 : 1;
}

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
        const int neutral = 128 << (frame.depth - 8);
        return rgb_from_ycbcr(luma, neutral, neutral, frame.depth);
    }
    const int cx = x >> frame.chroma_shift_x;
    const int cy = y >> frame.chroma_shift_y;
    return rgb_from_ycbcr(luma, sample_at(frame.cb, bytes, cx, cy),
                          sample_at(frame.cr, bytes, cx, cy), frame.depth);
}

// The frame shrunk by `factor`, from the top-left pixel of each block.
void draw_panel(CANVAS* canvas, const SAMPLE_FRAME& frame, int factor, int left, int top) {
    for (int py = 0; py * factor < frame.y.height; ++py) {
        RGB* row = &canvas->pixels[size_t(top + py) * canvas->width + left];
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
            const int bin = sample_at(plane, bytes, x, y) >> (depth - 8);
            ++histogram[std::min(bin, HISTOGRAM_BINS - 1)];
        }
    }
    return histogram;
}

// Bars on a logarithmic scale up to `peak`, so that thinly held values, the
// ones the filter merges away, stay visible beside the crowded ones.
void draw_histogram(CANVAS* canvas, const HISTOGRAM& histogram, uint32_t peak, RGB colour, int left,
                    int top) {
    fill(canvas, left, top, HISTOGRAM_WIDTH, HISTOGRAM_HEIGHT, HISTOGRAM_BACKGROUND);
    if (peak == 0) return;
    const double scale = HISTOGRAM_HEIGHT / std::log1p(double(peak));
    for (int bin = 0; bin < HISTOGRAM_BINS; ++bin) {
        const uint32_t count = histogram[size_t(bin)];
        if (count == 0) continue;
        const int bar = std::max(1, int(std::lround(std::log1p(double(count)) * scale)));
        fill(canvas, left + bin * HISTOGRAM_BIN_WIDTH, top + HISTOGRAM_HEIGHT - bar,
             HISTOGRAM_BIN_WIDTH, bar, colour);
    }
}

bool write_png(const CANVAS& canvas, const char* path, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(canvas.width);
    image.height = png_uint_32(canvas.height);
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, path, 0, canvas.pixels.data(), 0, nullptr)) return true;
    *error = image.message;
    return false;
}

}  // namespace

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
    const double s = double(1 << (depth - 8));
    const double luma = (y - 16 * s) / (219 * s);
    const double pb = (cb - 128 * s) / (224 * s);
    const double pr = (cr - 128 * s) / (224 * s);
    const auto code = [](double v) { return uint8_t(std::clamp(std::lround(v * 255), 0L, 255L)); };
    return {code(luma + 1.402 * pr), code(luma - 0.344136 * pb - 0.714136 * pr),
            code(luma + 1.772 * pb)};
}

bool write_preview(const SAMPLE_FRAME& before, const SAMPLE_FRAME& after, const char* path,
                   std::string* error) {
    const int width = before.y.width;
    const int height = before.y.height;
    const int factor = std::max(1, (width + PREVIEW_MAX_PANEL_WIDTH - 1) / PREVIEW_MAX_PANEL_WIDTH);
    const int panel_height = (height + factor - 1) / factor;
    const int column = std::max((width + factor - 1) / factor, HISTOGRAM_WIDTH);
    const int histograms_top = 2 * PREVIEW_MARGIN + panel_height;
    CANVAS canvas = {3 * PREVIEW_MARGIN + 2 * column,
                     histograms_top + 3 * (HISTOGRAM_HEIGHT + PREVIEW_MARGIN),
                     {}};
    canvas.pixels.assign(size_t(canvas.width) * canvas.height, BACKGROUND);

    const SAMPLE_FRAME* frames[2] = {&before, &after};
    for (int side = 0; side < 2; ++side)
        draw_panel(&canvas, *frames[side], factor,
                   PREVIEW_MARGIN + side * (column + PREVIEW_MARGIN), PREVIEW_MARGIN);
    for (int component = 0; component < 3; ++component) {
        const HISTOGRAM seen[2] = {histogram_of(component_plane(before, component), before.depth),
                                   histogram_of(component_plane(after, component), after.depth)};
        const uint32_t peak = std::max(*std::max_element(seen[0].begin(), seen[0].end()),
                                       *std::max_element(seen[1].begin(), seen[1].end()));
        const int top = histograms_top + component * (HISTOGRAM_HEIGHT + PREVIEW_MARGIN);
        for (int side = 0; side < 2; ++side)
            draw_histogram(&canvas, seen[side], peak, COMPONENT_COLOURS[component],
                           PREVIEW_MARGIN + side * (column + PREVIEW_MARGIN), top);
    }
    return write_png(canvas, path, error);
}
