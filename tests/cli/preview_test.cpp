#include "cli/watch/preview.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/png_reader.h"
#include "tests/support/scratch_directory.h"

namespace {

using namespace varnel::cli;

// A frame that owns its planes; samples are stored as the stream stores them.
struct TEST_FRAME {
    std::vector<uint8_t> y, cb, cr;
    SAMPLE_FRAME view;
};

void put(std::vector<uint8_t>* plane, int depth, size_t i, int sample) {
    if (depth == 8) {
        (*plane)[i] = uint8_t(sample);
    } else {
        (*plane)[2 * i] = uint8_t(sample);
        (*plane)[2 * i + 1] = uint8_t(sample >> 8);
    }
}

// A 4:2:0 frame (or mono) whose luma rises left to right. Its chroma is `cb`
// and `cr` in the first column of chroma blocks and CHROMA_STEP more in the
// others, which tells which block a pixel took its chroma from.
constexpr int CHROMA_STEP = 20;

TEST_FRAME make_frame(int width, int height, int depth, int cb, int cr, bool mono = false) {
    const int bytes = depth > 8 ? 2 : 1;
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    TEST_FRAME f;
    f.y.resize(size_t(width) * height * bytes);
    for (int i = 0; i < width * height; ++i)
        put(&f.y, depth, size_t(i), (16 + i % width % 200) << (depth - 8));
    if (!mono) {
        f.cb.resize(size_t(cw) * ch * bytes);
        f.cr.resize(f.cb.size());
        const int step = CHROMA_STEP << (depth - 8);
        for (int i = 0; i < cw * ch; ++i) {
            put(&f.cb, depth, size_t(i), i % cw == 0 ? cb : cb + step);
            put(&f.cr, depth, size_t(i), i % cw == 0 ? cr : cr + step);
        }
    }
    f.view = {{f.y.data(), width, height},
              {mono ? nullptr : f.cb.data(), cw, ch},
              {mono ? nullptr : f.cr.data(), cw, ch},
              depth,
              1,
              1};
    return f;
}

void expect_near(RGB got, RGB want, int tolerance) {
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
}

bool same(RGB a, RGB b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

TEST(Preview, LimitedRangeColoursAtEveryDepth) {
    struct CASE {
        int y, cb, cr;
        RGB rgb;
    };
    // The 8-bit codes of black, white and the primaries.
    const CASE cases[] = {
        {16, 128, 128, {0, 0, 0}},   {235, 128, 128, {255, 255, 255}},
        {81, 90, 240, {255, 0, 0}},  {145, 54, 34, {0, 255, 0}},
        {41, 240, 110, {0, 0, 255}}, {126, 128, 128, {128, 128, 128}},
    };
    for (int depth : {8, 10, 12}) {
        const int s = 1 << (depth - 8);
        for (const CASE& c : cases) {
            SCOPED_TRACE(testing::Message() << depth << " bits, Y " << c.y);
            expect_near(rgb_from_ycbcr(c.y * s, c.cb * s, c.cr * s, depth), c.rgb, 1);
        }
    }
    // Out-of-range codes clip rather than wrap.
    expect_near(rgb_from_ycbcr(0, 128, 128, 8), {0, 0, 0}, 0);
    expect_near(rgb_from_ycbcr(255, 128, 128, 8), {255, 255, 255}, 0);
}

// Renders frame 1 as `before` and `after` and, when given, frame 0 before
// them, and reads the picture back, through a file of this process's own:
// the tests run side by side.
DECODED_PNG render(const TEST_FRAME& before, const TEST_FRAME& after,
                   const TEST_FRAME* previous_before = nullptr,
                   const TEST_FRAME* previous_after = nullptr) {
    const std::string path = "preview_test_" + std::to_string(getpid()) + ".png";
    const bool has_previous = previous_before && previous_after;
    const PREVIEW_FRAMES frames = {has_previous ? 1 : 0,
                                   before.view,
                                   after.view,
                                   has_previous,
                                   has_previous ? previous_before->view : before.view,
                                   has_previous ? previous_after->view : after.view};
    std::string error;
    EXPECT_TRUE(write_preview(frames, whole_file_place(path, {}), &error)) << error;
    const DECODED_PNG picture = decode_png(path);
    unlink(path.c_str());
    return picture;
}

TEST(Preview, PictureOfTheStatedSizeWithBothFramesAndTheirHistograms) {
    struct CASE {
        int width, height, depth;
        bool mono;
        int picture_width, picture_height;
        int shrink;  // the panel shows every shrink-th pixel
    };
    // width = 3 * 8 + 2 * max(panel, 256), no blank beside a panel as wide;
    // height = 8 + 18 + panel + 8 + 18 + panel (its map of change)
    //          + components * (8 + 18 + 64 + 12) + 8, the panel at most 480
    //          rows: a narrow frame is cropped rather than shrunk below 256
    const CASE cases[] = {
        {4, 3, 8, false, 536, 372, 1},         {4, 3, 10, false, 536, 372, 1},
        {5, 2, 8, true, 536, 166, 1},          {600, 3, 8, false, 1224, 372, 1},
        {300, 2, 8, false, 624, 370, 1},       {1281, 7, 12, false, 878, 372, 3},
        {1920, 1080, 8, false, 1304, 1086, 3}, {1080, 1920, 8, false, 564, 1326, 4},
        {360, 640, 8, false, 744, 1326, 1},    {4, 5000, 8, false, 536, 1326, 1},
        {3, 2000, 8, true, 536, 1122, 1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.depth);
        const PREVIEW_LAYOUT layout = preview_layout(c.width, c.height, c.mono);
        EXPECT_EQ(layout.shrink, c.shrink);
        const int s = 1 << (c.depth - 8);
        const TEST_FRAME before = make_frame(c.width, c.height, c.depth, 128 * s, 128 * s, c.mono);
        const TEST_FRAME after = make_frame(c.width, c.height, c.depth, 90 * s, 200 * s, c.mono);
        const DECODED_PNG picture = render(before, after);
        ASSERT_EQ(picture.width, c.picture_width);
        ASSERT_EQ(picture.height, c.picture_height);

        // Panels: the before frame's grey ramp, the after frame's coloured one,
        // each pixel with the chroma of its own block.
        const int after_left = (c.picture_width + 8) / 2;
        const int panel_top = 8 + 18;
        for (int px : {0, 1}) {
            const int x = px * c.shrink;
            if (x >= c.width) continue;
            const int step = c.mono || x < 2 ? 0 : CHROMA_STEP;
            const int luma = (16 + x) * s;
            const RGB grey = rgb_from_ycbcr(luma, (128 + step) * s, (128 + step) * s, c.depth);
            const RGB coloured =
                c.mono ? grey : rgb_from_ycbcr(luma, (90 + step) * s, (200 + step) * s, c.depth);
            expect_near(picture.at<RGB>(8 + px, panel_top), grey, 0);
            expect_near(picture.at<RGB>(after_left + px, panel_top), coloured, 0);
        }
        if (c.mono) continue;

        // The bottom rows of the Cb histograms, their bins spread over the
        // column: bars at 128 and 148 before, at 90 and 110 after, nothing
        // elsewhere.
        const int column = (c.picture_width - 24) / 2;
        const int panel_height = std::min((c.height + c.shrink - 1) / c.shrink, 480);
        const int cb_bottom =
            panel_top + panel_height + (8 + 18) + panel_height + (8 + 18) + 64 + 12 + (8 + 18) + 63;
        const auto bin_x = [column](int bin) { return bin * column / 256; };
        const RGB empty = picture.at<RGB>(8 + bin_x(200), cb_bottom);
        for (int bin : {128, 148}) {
            EXPECT_FALSE(same(picture.at<RGB>(8 + bin_x(bin), cb_bottom), empty)) << bin;
            EXPECT_FALSE(same(picture.at<RGB>(8 + bin_x(bin + 1) - 1, cb_bottom), empty)) << bin;
            EXPECT_TRUE(same(picture.at<RGB>(after_left + bin_x(bin), cb_bottom), empty)) << bin;
        }
        for (int bin : {90, 110}) {
            EXPECT_FALSE(same(picture.at<RGB>(after_left + bin_x(bin), cb_bottom), empty)) << bin;
            EXPECT_TRUE(same(picture.at<RGB>(8 + bin_x(bin), cb_bottom), empty)) << bin;
        }
    }
}

// The pixels of one caption's strip, as a picture of their own.
std::vector<bool> caption_ink(const DECODED_PNG& picture, int left, int top, RGB colour) {
    std::vector<bool> ink;
    for (int y = top; y < top + 14; ++y)
        for (int x = left; x < left + 6 * 2 * 6; ++x)
            ink.push_back(same(picture.at<RGB>(x, y), colour));
    return ink;
}

bool any_ink(const std::vector<bool>& ink) {
    return std::find(ink.begin(), ink.end(), true) != ink.end();
}

// "before" and "after" over the panels, "Y", "Cb" and "Cr" over the
// histograms in their colours; a mono frame has no Cb or Cr to show.
TEST(Preview, CaptionsNameTheSidesAndTheComponents) {
    const RGB caption = {200, 200, 200};
    const RGB component_colours[3] = {{230, 230, 230}, {90, 150, 255}, {255, 100, 90}};
    for (bool mono : {false, true}) {
        SCOPED_TRACE(mono ? "mono" : "4:2:0");
        const TEST_FRAME frame = make_frame(4, 3, 8, 128, 128, mono);
        const DECODED_PNG picture = render(frame, frame);
        const PREVIEW_LAYOUT layout = preview_layout(4, 3, mono);
        const int after_left = 8 + layout.column + 8;
        const std::vector<bool> before = caption_ink(picture, 8, 8, caption);
        const std::vector<bool> after = caption_ink(picture, after_left, 8, caption);
        EXPECT_TRUE(any_ink(before));
        EXPECT_TRUE(any_ink(after));
        EXPECT_NE(before, after);
        std::vector<std::vector<bool>> components;
        for (int c = 0; c < layout.components; ++c) {
            const int top = layout.histogram_top[c] - 4 - 14;
            components.push_back(caption_ink(picture, 8, top, component_colours[c]));
            EXPECT_TRUE(any_ink(components.back())) << c;
            EXPECT_EQ(caption_ink(picture, after_left, top, component_colours[c]),
                      components.back());
        }
        EXPECT_EQ(layout.components, mono ? 1 : 3);
        if (!mono) {
            EXPECT_NE(components[1], components[2]);
        }
    }
}

// The maps beneath the panels: |change| in Y since the frame before, 32 grey
// levels a code of 8 bits, white from 8 codes; black where nothing changed,
// and everywhere for the first frame, which has none before it.
TEST(Preview, ChangeMapsShowWhatMovedSinceTheFrameBefore) {
    for (int depth : {8, 10}) {
        SCOPED_TRACE(testing::Message() << depth << " bits");
        const int s = 1 << (depth - 8);
        const TEST_FRAME before = make_frame(8, 2, depth, 128 * s, 128 * s);
        TEST_FRAME source_before = make_frame(8, 2, depth, 128 * s, 128 * s);
        const int codes_changed[8] = {0, 1, 0, 3, 0, 8, 0, 20};  // along the first row
        for (int x = 0; x < 8; ++x)
            put(&source_before.y, depth, size_t(x), (16 + x + codes_changed[x]) * s);
        const TEST_FRAME after = make_frame(8, 2, depth, 90 * s, 200 * s);
        const TEST_FRAME written_before = make_frame(8, 2, depth, 90 * s, 200 * s);

        const PREVIEW_LAYOUT layout = preview_layout(8, 2, false);
        const int after_left = 8 + layout.column + 8;
        const DECODED_PNG picture = render(before, after, &source_before, &written_before);
        const DECODED_PNG first = render(before, after);
        for (int x = 0; x < 8; ++x) {
            const uint8_t grey = uint8_t(std::min(255, 32 * codes_changed[x]));
            expect_near(picture.at<RGB>(8 + x, layout.change_top), {grey, grey, grey}, 0);
            expect_near(picture.at<RGB>(after_left + x, layout.change_top), {0, 0, 0}, 0);
            expect_near(first.at<RGB>(8 + x, layout.change_top), {0, 0, 0}, 0);
        }
    }
}

// Beneath each histogram, ticks at a quarter of the range each, numbered in
// the stream's codes; over it, lines at 10, 100, ... pixels on the log scale.
TEST(Preview, HistogramsHaveTheirAxisAndScale) {
    const RGB caption = {200, 200, 200};
    const TEST_FRAME frame = make_frame(600, 40, 8, 128, 128);
    const DECODED_PNG picture = render(frame, frame);
    const PREVIEW_LAYOUT layout = preview_layout(600, 40, false);
    const int axis_top = layout.histogram_top[0] + 64;
    for (int tick : {0, 64, 128, 192, 256}) {
        const int x = 8 + std::min(tick * layout.column / 256, layout.column - 1);
        EXPECT_TRUE(same(picture.at<RGB>(x, axis_top), caption)) << tick;
        bool numbered = false;  // digits beneath it
        for (int dx = -9; dx <= 9; ++dx)
            for (int y = axis_top + 5; y < axis_top + 12; ++y)
                numbered = numbered || (x + dx >= 8 && x + dx < 8 + layout.column &&
                                        same(picture.at<RGB>(x + dx, y), caption));
        EXPECT_TRUE(numbered) << tick;
    }
    // Y 16 to 215 are held by 120 pixels each, the others by none: at the
    // empty bin 250 the lines at 10 and 100 show, and nothing between them.
    const auto at_count = [&](int count) {
        const double height = std::log1p(double(count)) * 64 / std::log1p(120.0);
        return picture.at<RGB>(8 + 250 * layout.column / 256,
                               layout.histogram_top[0] + 64 - int(std::lround(height)));
    };
    const RGB background = at_count(3);
    EXPECT_TRUE(same(at_count(30), background));
    EXPECT_FALSE(same(at_count(10), background));
    EXPECT_FALSE(same(at_count(100), background));
}

// A frame too tall for its width is shown by its middle rows, and the
// caption after "before" and "after" says which; a whole frame's says nothing.
TEST(Preview, ATallNarrowFrameIsCroppedToItsMiddleRows) {
    TEST_FRAME tall = make_frame(300, 1000, 8, 128, 128, true);
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 300; ++x)
            put(&tall.y, 8, size_t(y) * 300 + size_t(x), 16 + y % 200);
    const PREVIEW_LAYOUT layout = preview_layout(300, 1000, true);
    EXPECT_EQ(layout.shrink, 1);
    EXPECT_EQ(layout.panel_height, 480);
    EXPECT_EQ(layout.first_row, 260);
    const DECODED_PNG picture = render(tall, tall);
    for (int py : {0, 479})
        expect_near(picture.at<RGB>(8, layout.panel_top + py),
                    rgb_from_ycbcr(16 + (260 + py) % 200, 128, 128, 8), 0);

    const RGB caption = {200, 200, 200};
    const auto note_ink = [&](const DECODED_PNG& shown) {
        std::vector<bool> ink;  // the small letters after "before"
        for (int y = 8 + 7; y < 8 + 14; ++y)
            for (int x = 8 + 6 * 12 + 6; x < 8 + layout.column; ++x)
                ink.push_back(same(shown.at<RGB>(x, y), caption));
        return ink;
    };
    EXPECT_TRUE(any_ink(note_ink(picture)));
    const TEST_FRAME whole = make_frame(300, 480, 8, 128, 128, true);
    EXPECT_FALSE(any_ink(note_ink(render(whole, whole))));
}

// The files of a session as a test's preview meets them: in.y4m read and
// out.y4m written, in a scratch directory of their own.
struct TEST_SESSION {
    SCRATCH_DIRECTORY scratch;
    std::filesystem::path in_path = scratch.write("in.y4m", "the input");
    std::filesystem::path out_path = scratch.write("out.y4m", "the output");
    FILE* in = std::fopen(in_path.c_str(), "rb");
    OUTPUT_FILE out;
    SESSION_FILES files = {};

    TEST_SESSION() {
        std::string error;
        EXPECT_TRUE(in && open_output(out_path.c_str(), &out, &error)) << error;
        if (in) files = session_files(in, out);
    }
    ~TEST_SESSION() {
        close_output(&out);
        if (in) std::fclose(in);
    }
    // Everything in the directory, folders' contents included, sorted.
    std::vector<std::string> contents() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path))
            found.push_back(entry.path().lexically_relative(scratch.path).string());
        std::sort(found.begin(), found.end());
        return found;
    }
};

bool write_small_preview(const WHOLE_FILE_PLACE& place, std::string* error) {
    const TEST_FRAME frame = make_frame(2, 2, 8, 128, 128);
    return write_preview({0, frame.view, frame.view, false, frame.view, frame.view}, place, error);
}

// What stands at the name when the picture is written, long after the session's
// checks at its start, is replaced, a symbolic link too, never written
// through; but a hard link to the input or the output is that file, and is
// refused. Nothing is left beside the picture either way.
TEST(Preview, ReplacesWhatStandsAtItsNameButNeverTheSessionsFiles) {
    namespace fs = std::filesystem;
    using MAKE = void (*)(const TEST_SESSION& run, const fs::path& name);
    struct CASE {
        const char* what;
        MAKE make;
        const char* refused_as;  // null: the picture lands
    };
    const CASE cases[] = {
        {"nothing", [](const TEST_SESSION&, const fs::path&) {}, nullptr},
        {"an older picture",
         [](const TEST_SESSION& run, const fs::path&) { run.scratch.write("p.png", "older"); },
         nullptr},
        {"a symbolic link to the input",
         [](const TEST_SESSION& run, const fs::path& name) {
             fs::create_symlink(run.in_path, name);
         },
         nullptr},
        {"a symbolic link to the output",
         [](const TEST_SESSION&, const fs::path& name) { fs::create_symlink("out.y4m", name); },
         nullptr},
        {"a hard link to the input",
         [](const TEST_SESSION& run, const fs::path& name) {
             fs::create_hard_link(run.in_path, name);
         },
         "the input"},
        {"a hard link to the output",
         [](const TEST_SESSION& run, const fs::path& name) {
             fs::create_hard_link(run.out_path, name);
         },
         "the output"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        TEST_SESSION run;
        const fs::path name = run.scratch.path / "p.png";
        const WHOLE_FILE_PLACE place = whole_file_place(name.string(), run.files);
        c.make(run, name);
        std::string error;
        const bool written = write_small_preview(place, &error);
        EXPECT_TRUE(read_file(run.in_path) == "the input");
        EXPECT_TRUE(read_file(run.out_path) == "the output");
        EXPECT_EQ(run.contents(), (std::vector<std::string>{"in.y4m", "out.y4m", "p.png"}));
        if (c.refused_as) {
            EXPECT_FALSE(written);
            EXPECT_EQ(error, "the preview '" + name.string() + "' would overwrite " + c.refused_as);
        } else {
            EXPECT_TRUE(written) << error;
            EXPECT_FALSE(fs::is_symlink(name));
            EXPECT_EQ(decode_png(name.string()).width, 536);
        }
    }
}

// A limit on the size of the files this process writes, for as long as it
// lives; a write past it fails, as one to a full device does.
class FILE_SIZE_LIMIT {
  public:
    explicit FILE_SIZE_LIMIT(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &before_);
        handler_before_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limited = {bytes, before_.rlim_max};
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    ~FILE_SIZE_LIMIT() {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, handler_before_);
    }

  private:
    rlimit before_;
    void (*handler_before_)(int);
};

// A write that fails, however late, leaves neither a half picture nor the
// file it was being written into, and an older picture at the name stays as
// it was. Root meets each of these failures too.
TEST(Preview, AFailedWriteLeavesNoHalfPicture) {
    namespace fs = std::filesystem;
    using MAKE = void (*)(const TEST_SESSION& run);
    struct CASE {
        const char* what;
        MAKE fail;
        rlim_t file_size_limit;  // 0: none
        const char* reason;
        std::vector<std::string> contents;  // of the session's directory afterwards
    };
    const std::vector<std::string> run_files = {"in.y4m", "out.y4m", "shots"};
    const CASE cases[] = {
        {"its folder removed",
         [](const TEST_SESSION& run) { fs::remove(run.scratch.path / "shots"); },
         0,
         "No such file or directory",
         {"in.y4m", "out.y4m"}},
        {"its name made a folder",
         [](const TEST_SESSION& run) {
             fs::create_directory(run.scratch.path / "shots/p.png");
             run.scratch.write("shots/p.png/kept", "kept");
         },
         0,
         "Is a directory",
         {"in.y4m", "out.y4m", "shots", "shots/p.png", "shots/p.png/kept"}},
        {"a file size limit, over an older picture",
         [](const TEST_SESSION& run) { run.scratch.write("shots/p.png", "older"); },
         100,
         "File too large",
         {"in.y4m", "out.y4m", "shots", "shots/p.png"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        TEST_SESSION run;
        fs::create_directory(run.scratch.path / "shots");
        const fs::path name = run.scratch.path / "shots/p.png";
        const WHOLE_FILE_PLACE place = whole_file_place(name.string(), run.files);
        c.fail(run);
        std::string error;
        {
            std::optional<FILE_SIZE_LIMIT> limit;
            if (c.file_size_limit) limit.emplace(c.file_size_limit);
            EXPECT_FALSE(write_small_preview(place, &error));
        }
        EXPECT_EQ(error, "cannot write the preview '" + name.string() + "': " + c.reason);
        EXPECT_EQ(run.contents(), c.contents);
        if (c.file_size_limit) {
            EXPECT_TRUE(read_file(name) == "older");
        }
    }
}

// A pipe at the name when the session starts, as /dev/fd/3 names one, takes the
// picture itself: its name is not varnel's to replace. Should something else
// stand there by the time the picture is written, that is left alone.
TEST(Preview, APipeAtItsNameTakesThePictureItself) {
    namespace fs = std::filesystem;
    TEST_SESSION run;
    std::string error;
    ASSERT_TRUE(
        write_small_preview(whole_file_place((run.scratch.path / "p.png").string(), {}), &error))
        << error;
    const std::string picture = read_file(run.scratch.path / "p.png");
    const fs::path fifo = run.scratch.path / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_LT(picture.size(), size_t(fcntl(reader, F_GETPIPE_SZ)));  // or the write would wait

    EXPECT_TRUE(write_small_preview(whole_file_place(fifo.string(), run.files), &error)) << error;
    std::string carried(picture.size() + 1, '\0');
    carried.resize(size_t(std::max<ssize_t>(0, read(reader, carried.data(), carried.size()))));
    EXPECT_TRUE(carried == picture);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));

    const WHOLE_FILE_PLACE place = whole_file_place(fifo.string(), run.files);
    fs::remove(fifo);
    fs::create_symlink("out.y4m", fifo);
    EXPECT_FALSE(write_small_preview(place, &error));
    EXPECT_EQ(error, "cannot write the preview '" + fifo.string() +
                         "': no longer the device or pipe it was when varnel started");
    EXPECT_TRUE(read_file(run.out_path) == "the output");
    EXPECT_TRUE(fs::is_symlink(fifo));
    close(reader);
}

TEST(Preview, AnUnwritablePathIsReported) {
    const TEST_FRAME frame = make_frame(2, 2, 8, 128, 128);
    std::string error;
    const PREVIEW_FRAMES frames = {0, frame.view, frame.view, false, frame.view, frame.view};
    EXPECT_FALSE(
        write_preview(frames, whole_file_place("no-such-directory/preview.png", {}), &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
