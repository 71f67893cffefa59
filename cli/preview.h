// The preview picture of one frame: the frame before and after filtering side
// by side, and beneath each the histograms of its Y, Cb and Cr samples.
#pragma once

#include <cstdint>
#include <string>

#include "cli/y4m.h"

// One plane of a stream's frame as it is stored: one byte a sample at 8 bits,
// two (little-endian) at more.
struct SAMPLE_PLANE {
    const uint8_t* data;
    int width;
    int height;
};

// A frame's planes. Chroma plane sizes follow from the shifts (a partial block
// at the right or bottom edge still has its sample); a mono frame has no
// chroma planes (data null).
struct SAMPLE_FRAME {
    SAMPLE_PLANE y, cb, cr;
    int depth;  // bits per sample, 8 to 16
    int chroma_shift_x;
    int chroma_shift_y;
};

// The planes of one frame of `stream`, as read_y4m_frame() stores them.
SAMPLE_FRAME sample_frame(const uint8_t* planes, const Y4M_STREAM& stream);

struct RGB {
    uint8_t r, g, b;
};

// A limited-range BT.601 sample triple of `depth` bits as 8-bit RGB.
RGB rgb_from_ycbcr(int y, int cb, int cr, int depth);

// Layout, in picture pixels. Frames wider than PREVIEW_MAX_PANEL_WIDTH are
// shrunk by the smallest whole factor that fits them, taking the top-left
// pixel of each block so the values shown are the frame's own. Each column is
// as wide as its panel or a histogram, whichever is wider:
//   width  = 3 * MARGIN + 2 * column, column = max(panel width, HISTOGRAM_WIDTH)
//   height = MARGIN + panel height + 3 * (MARGIN + HISTOGRAM_HEIGHT) + MARGIN
constexpr int PREVIEW_MARGIN = 8;
constexpr int PREVIEW_MAX_PANEL_WIDTH = 640;
constexpr int HISTOGRAM_BINS = 256;  // deeper samples share a bin per 8-bit code
constexpr int HISTOGRAM_BIN_WIDTH = 2;
constexpr int HISTOGRAM_WIDTH = HISTOGRAM_BINS * HISTOGRAM_BIN_WIDTH;
constexpr int HISTOGRAM_HEIGHT = 64;

// Writes the picture of `before` and `after` (frames of one size and format)
// to a PNG file; on failure returns false and says why in `error`.
bool write_preview(const SAMPLE_FRAME& before, const SAMPLE_FRAME& after, const char* path,
                   std::string* error);
