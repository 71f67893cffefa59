// The picture --preview writes of one frame.
//
// The preview picture of one frame: the frame before and after filtering side
// by side; beneath each, what changed in Y since the frame before (the
// source's change, and the written frame's, which the time axis steadies),
// and the histograms of its Y, Cb and Cr samples.
#pragma once

#include <cstdint>
#include <string>

#include "cli/input/y4m.h"
#include "cli/output/whole_file.h"

namespace varnel::cli {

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

// Layout, in picture pixels. A frame wider than PREVIEW_MAX_PANEL is shrunk
// by the smallest whole factor that fits it, and one taller than
// PREVIEW_MAX_PANEL_HEIGHT further, as far as the panel stays
// HISTOGRAM_MIN_WIDTH wide; shrinking takes the top-left pixel of each block,
// so the values shown are the frame's own. A frame still too tall, narrow
// (portrait) ones, is cropped to its middle rows, and the caption says which:
// a narrow frame fills its column rather than leave it blank beside it. The
// picture is at most about 1300 x 1330. Each side has a column as wide as its
// panel, or HISTOGRAM_MIN_WIDTH (a pixel a bin) for narrower ones: a caption
// ("before", "after") over the panel, a captioned map of the change in Y
// beneath it, as large as the panel, and beneath that a captioned histogram
// as wide as the column for each component (Y only for mono), with its axis
// under it:
//   width  = 3 * MARGIN + 2 * column
//   height = MARGIN + CAPTION + panel height + MARGIN + CAPTION + panel height
//            + components * (MARGIN + CAPTION + HISTOGRAM_HEIGHT + AXIS_HEIGHT)
//            + MARGIN, where CAPTION = CAPTION_HEIGHT + CAPTION_GAP
constexpr int PREVIEW_MARGIN = 8;
constexpr int PREVIEW_MAX_PANEL = 640;
constexpr int PREVIEW_MAX_PANEL_HEIGHT = 480;
constexpr int CAPTION_HEIGHT = 14;  // a 5 x 7 font at twice its size
constexpr int CAPTION_GAP = 4;
constexpr int LABEL_HEIGHT = 7;      // notes and numbers: the font at its own size
constexpr int HISTOGRAM_BINS = 256;  // deeper samples share a bin per 8-bit code
constexpr int HISTOGRAM_MIN_WIDTH = HISTOGRAM_BINS;
constexpr int HISTOGRAM_HEIGHT = 64;
constexpr int AXIS_TICK = 3;
constexpr int AXIS_HEIGHT = AXIS_TICK + 2 + LABEL_HEIGHT;
// A change of one 8-bit code of Y shows as grey CHANGE_GAIN of 255, so that
// the grain the time axis holds still is seen; 8 codes or more are white.
constexpr int CHANGE_GAIN = 32;

struct PREVIEW_LAYOUT {
    int shrink;  // the panel shows every shrink-th pixel of every shrink-th row
    int panel_width, panel_height;
    int first_row;  // of the frame, the panel's top row
    int column;     // the width of a panel's column and of its histograms
    int components;
    int width, height;
    int panel_top;
    int change_top;  // the map of the change in Y
    int histogram_top[3];
};

PREVIEW_LAYOUT preview_layout(int frame_width, int frame_height, bool mono);

// What a preview shows: frame `frame` as read and as written and, but for the
// first frame, the one before it both ways, for the maps of change.
struct PREVIEW_FRAMES {
    int64_t frame;
    SAMPLE_FRAME before, after;
    bool has_previous;
    SAMPLE_FRAME previous_before, previous_after;  // read only with has_previous
};

// False, saying why in `error`, when a file at `path` could not be written:
// its folder is missing or not writable, or it is a folder or read-only
// itself. Checked before the first frame, so that a session does not write its
// video only to fail at the preview.
bool check_preview_path(const char* path, std::string* error);

// Writes the picture of `frames` (all of one size and format) as a PNG file
// to `place`, whole or not at all; on failure returns false and says why in
// `error`.
bool write_preview(const PREVIEW_FRAMES& frames, const WHOLE_FILE_PLACE& place, std::string* error);

}  // namespace varnel::cli
