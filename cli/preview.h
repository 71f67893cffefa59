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

// Layout, in picture pixels. A frame larger than PREVIEW_MAX_PANEL in either
// direction is shrunk by the smallest whole factor that fits it, taking the
// top-left pixel of each block so the values shown are the frame's own; the
// picture is then at most about 1300 x 950. Each side has a column as wide as
// its panel or HISTOGRAM_MIN_WIDTH, whichever is wider: a caption ("before",
// "after") over the panel, and beneath it a captioned histogram as wide as the
// column for each component (Y only for mono):
//   width  = 3 * MARGIN + 2 * column
//   height = MARGIN + CAPTION + panel height + components * (MARGIN + CAPTION +
//            HISTOGRAM_HEIGHT) + MARGIN, where CAPTION = CAPTION_HEIGHT + CAPTION_GAP
constexpr int PREVIEW_MARGIN = 8;
constexpr int PREVIEW_MAX_PANEL = 640;
constexpr int CAPTION_HEIGHT = 14;  // a 5 x 7 font at twice its size
constexpr int CAPTION_GAP = 4;
constexpr int HISTOGRAM_BINS = 256;  // deeper samples share a bin per 8-bit code
constexpr int HISTOGRAM_MIN_WIDTH = 512;
constexpr int HISTOGRAM_HEIGHT = 64;

struct PREVIEW_LAYOUT {
    int shrink;  // the panel shows every shrink-th pixel of every shrink-th row
    int panel_width, panel_height;
    int column;  // the width of a panel's column and of its histograms
    int components;
    int width, height;
    int panel_top;
    int histogram_top[3];
};

PREVIEW_LAYOUT preview_layout(int frame_width, int frame_height, bool mono);

// False, saying why in `error`, when a file at `path` could not be written:
// its folder is missing or not writable, or it is a folder or read-only
// itself. Checked before the first frame, so that a run does not write its
// video only to fail at the preview.
bool check_preview_path(const char* path, std::string* error);

// Writes the picture of `before` and `after` (frames of one size and format)
// to a PNG file; on failure returns false and says why in `error`.
bool write_preview(const SAMPLE_FRAME& before, const SAMPLE_FRAME& after, const char* path,
                   std::string* error);
