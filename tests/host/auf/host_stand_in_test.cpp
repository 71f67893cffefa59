// The module as a host meets it: the registration table read through its
// export, and processing calls made through the table's func_proc with
// records built the way a host builds them. The records are the stand-in
// host's own declarations (shared with the one that loads the Windows
// module), not the module's.
//
// func_proc keeps its history for the life of the module, which here is the
// test binary. The one test that lets it store frames numbers them in a range
// of its own, starting with a frame whose predecessor nothing stores, so it
// does not depend on what ran before it.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

#include "tests/host/auf/literal_calls.h"
#include "tests/host/auf/standin/standin_records.h"
#include "tests/host/auf/standin/standin_threads.h"
#include "tests/support/pixel_difference.h"

// The module's export, as the host finds it by name.
extern "C" standin::FILTER_DLL* GetFilterTable(void);

namespace {

using namespace standin;

#if VARNEL_SANITIZED
constexpr int FULL_HD_CALLS = 2;  // the literal reference is slow there
#else
constexpr int FULL_HD_CALLS = 5;
#endif

// What get_frame was asked during a call, and what it answers.
struct GET_FRAME_LOG {
    int calls;
    int wrong_editp;
    int frame;
    void* editp;
};
GET_FRAME_LOG get_frame_log;
int unexpected_service_calls = 0;

int get_frame(void* editp) {
    ++get_frame_log.calls;
    if (editp != get_frame_log.editp) ++get_frame_log.wrong_editp;
    return get_frame_log.frame;
}

int unexpected_service() {
    return ++unexpected_service_calls;
}

template <class RECORD>
std::vector<unsigned char> bytes_of(const RECORD& record) {
    std::vector<unsigned char> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

// A page that may be neither read nor written: an image area the filter must
// not touch.
struct NO_ACCESS_PAGE {
    NO_ACCESS_PAGE()
        : size(size_t(sysconf(_SC_PAGESIZE))),
          address(mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {}
    ~NO_ACCESS_PAGE() { munmap(address, size); }
    PIXEL_YC* pixels() const { return static_cast<PIXEL_YC*>(address); }
    size_t size;
    void* address;
};

// A host's live record of the filter, copied from the registration table,
// with the host's own track and check arrays and service table.
class HostStandIn : public testing::Test {
  protected:
    void SetUp() override {
        table = GetFilterTable();
        filter = *table;
        std::copy(table->track_default, table->track_default + 4, track);
        check[0] = table->check_default[0];
        filter.track = track;
        filter.check = check;
        std::fill(std::begin(exfunc.before_get_frame), std::end(exfunc.before_get_frame),
                  unexpected_service);
        std::fill(std::begin(exfunc.before_threads), std::end(exfunc.before_threads),
                  unexpected_service);
        std::fill(std::begin(exfunc.after_threads), std::end(exfunc.after_threads),
                  unexpected_service);
        exfunc.get_frame = get_frame;
        exfunc.exec_multi_thread_func = exec_multi_thread_func;
        filter.exfunc = &exfunc;
        unexpected_service_calls = 0;
    }

    void set_image_area(PIXEL_YC* pixels, int w, int h, int max_w, int max_h) {
        info.ycp_edit = pixels;
        info.ycp_temp = temp.data();
        info.w = w;
        info.h = h;
        info.max_w = max_w;
        info.max_h = max_h;
        info.org_w = w;
        info.org_h = h;
        info.yc_size = int(sizeof(PIXEL_YC));
        info.line_size = int(int64_t(max_w) * int64_t(sizeof(PIXEL_YC)));
    }

    // One processing call on the edit's frame `frame`, checking what the host
    // can see of it besides the image area.
    int call(int frame) {
        get_frame_log = {0, 0, frame, &edit};
        info.editp = &edit;
        info.frame = frame + 1000;  // the host's own count, not the edit's frame
        info.frame_n = frame + 2000;
        const std::vector<unsigned char> filter_before = bytes_of(filter);
        const std::vector<unsigned char> info_before = bytes_of(info);
        const int result = filter.func_proc(&filter, &info);
        EXPECT_EQ(get_frame_log.calls, 1);
        EXPECT_EQ(get_frame_log.wrong_editp, 0);
        EXPECT_EQ(unexpected_service_calls, 0);
        EXPECT_EQ(bytes_of(filter), filter_before) << "the filter changed its FILTER record";
        EXPECT_EQ(bytes_of(info), info_before) << "the filter changed the FILTER_PROC_INFO";
        return result;
    }

    FILTER_DLL* table = nullptr;
    FILTER filter = {};
    int track[4] = {};
    int check[1] = {};
    EXFUNC exfunc = {};
    FILTER_PROC_INFO info = {};
    int edit = 0;  // what the host's edit handle points at
    std::vector<PIXEL_YC> temp = std::vector<PIXEL_YC>(64, PIXEL_YC{1, 2, 3});
};

TEST_F(HostStandIn, RegistrationTable) {
    EXPECT_EQ(GetFilterTable(), table);
    EXPECT_EQ(table->flag, 0x00040000);
    EXPECT_STREQ(table->name, "Varnel");
    EXPECT_STREQ(table->information, "Varnel version " VARNEL_VERSION);
    EXPECT_NE(table->func_proc, nullptr);

    const std::string_view track_labels[] = {
        "\x8B\x50\x93\x78",                  // 輝度
        "\x90\x46\x8D\xB7\x28\x90\xC2\x29",  // 色差(青)
        "\x90\x46\x8D\xB7\x28\x90\xD4\x29",  // 色差(赤)
        "\xE8\x87\x92\x6C",                  // 閾値
    };
    const int defaults[] = {50, 80, 50, 30};
    const int maximums[] = {255, 255, 255, 100};
    ASSERT_EQ(table->track_n, 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "track " << i);
        EXPECT_EQ(std::string_view(table->track_name[i]), track_labels[i]);
        EXPECT_EQ(table->track_default[i], defaults[i]);
        EXPECT_EQ(table->track_s[i], 0);
        EXPECT_EQ(table->track_e[i], maximums[i]);
    }
    ASSERT_EQ(table->check_n, 1);
    EXPECT_EQ(std::string_view(table->check_name[0]),
              "\x8E\x9E\x8A\xD4\x8E\xB2\x82\xF0\x94\xBD\x89\x66");  // 時間軸を反映
    EXPECT_EQ(table->check_default[0], 1);

    // Clearing what the table sets leaves nothing but zero bytes.
    FILTER_DLL rest;
    std::memcpy(&rest, table, sizeof rest);
    rest.flag = rest.track_n = rest.check_n = 0;
    rest.name = rest.information = nullptr;
    rest.track_name = rest.check_name = nullptr;
    rest.track_default = rest.track_s = rest.track_e = rest.check_default = nullptr;
    rest.func_proc = nullptr;
    EXPECT_EQ(bytes_of(rest), std::vector<unsigned char>(sizeof rest, 0));
    EXPECT_EQ(GetFilterTable(), table);
}

// The host's 8-bit to 16-bit conversions.
int16_t luminance(double y8) {
    const int y = std::clamp(int(std::lround(y8)), 0, 255);
    return int16_t(((y * 1197) >> 6) - 299);
}

int16_t colour_difference(double c8) {
    const int c = std::clamp(int(std::lround(c8)), 0, 255);
    return int16_t(((c - 128) * 4681 + 164) >> 8);
}

// A smooth picture with noise and a square that moves from frame to frame.
std::vector<PIXEL_YC> camera_frame(int max_w, int max_h, int k) {
    std::mt19937 rng(uint32_t(k) + 1);
    std::normal_distribution<double> noise(0.0, 3.0);
    std::vector<PIXEL_YC> frame(size_t(max_w) * size_t(max_h));
    for (int row = 0; row < max_h; ++row) {
        for (int x = 0; x < max_w; ++x) {
            const bool square = std::abs(x - 400 - 40 * k) < 100 && std::abs(row - 500) < 100;
            const double y8 = square ? 220 : 30 + 180.0 * (x + row) / (max_w + max_h);
            const double cb8 = 128 + 40.0 * x / max_w - 20.0 * row / max_h;
            frame[size_t(row) * size_t(max_w) + size_t(x)] = {
                luminance(y8 + noise(rng)), colour_difference(cb8 + noise(rng)),
                colour_difference((square ? 90 : 140) + noise(rng))};
        }
    }
    return frame;
}

// A 1920 x 1080 picture in a larger image area, with the time axis on, as
// the literal reference filters it, on each of several of the host's thread
// counts (0: the host cannot lend them), each in a range of frame numbers of
// its own. Pixels beyond the picture are filtered like the others, and
// nothing past the image area is written.
TEST_F(HostStandIn, FullHdSequence) {
    constexpr int W = 1920, H = 1080, MAX_W = 2048, MAX_H = 1088, GUARD = 4096;
    const int32_t n = MAX_W * MAX_H;
    const LITERAL_CALL calls[] = {
        {5000, {50, 80, 50, 30}, 1}, {5001, {50, 80, 50, 30}, 1},
        {5001, {60, 40, 90, 45}, 1},  // the same frame again, other settings
        {5002, {50, 80, 50, 30}, 0}, {5002, {50, 80, 50, 30}, 1},
    };
    static_assert(size_t(FULL_HD_CALLS) <= std::size(calls));

    std::vector<PIXEL_YC> inputs, expected;
    for (int k = 0; k < FULL_HD_CALLS; ++k) {
        const std::vector<PIXEL_YC> frame = camera_frame(MAX_W, MAX_H, k);
        inputs.insert(inputs.end(), frame.begin(), frame.end());
    }
    expected = inputs;
    literal_calls(expected.data(), n, calls, FULL_HD_CALLS);

    const PIXEL_YC guard_pixel = {-1, -2, -3};
    std::vector<PIXEL_YC> image(size_t(n) + GUARD, guard_pixel);
    set_image_area(image.data(), W, H, MAX_W, MAX_H);
    const int thread_counts[] = {0, 1, 3, 70};
    for (size_t t = 0; t < std::size(thread_counts); ++t) {
        set_host_threads(thread_counts[t]);
        const int numbers_from = 1000 * int(t);
        for (int k = 0; k < FULL_HD_CALLS; ++k) {
            SCOPED_TRACE(testing::Message() << thread_counts[t] << " threads, call " << k
                                            << ", frame " << calls[k].frame);
            const auto area = std::ptrdiff_t(k) * n;
            std::copy(inputs.begin() + area, inputs.begin() + area + n, image.begin());
            std::copy(std::begin(calls[k].tracks), std::end(calls[k].tracks), track);
            check[0] = calls[k].check;
            multi_thread_calls = 0;
            ASSERT_NE(call(numbers_from + calls[k].frame), 0);
            EXPECT_GT(multi_thread_calls, 0) << "the host's threads were not asked for";
            EXPECT_EQ(first_difference(expected.data() + area, image.data(), n), "");
            EXPECT_TRUE(std::all_of(image.begin() + n, image.end(), [guard_pixel](PIXEL_YC p) {
                return p.y == guard_pixel.y && p.cb == guard_pixel.cb && p.cr == guard_pixel.cr;
            })) << "written past the image area";
            EXPECT_TRUE(std::all_of(temp.begin(), temp.end(), [](PIXEL_YC p) {
                return p.y == 1 && p.cb == 2 && p.cr == 3;
            })) << "ycp_temp written";
        }
    }
    set_host_threads(1);
}

// The tracks as they come, beyond the sliders' ranges too (a host's script
// or an older project may set them), filter as the literal reference does:
// thresholds of 300 and 65535 are distances like any other, one of -5 holds
// and merges nothing, and a ratio above 100 or below 0 lets more populous
// neighbours pass.
TEST_F(HostStandIn, TracksBeyondTheSlidersRangesGoToTheFilterAsTheyCome) {
    constexpr int MAX_W = 640, MAX_H = 360;
    constexpr int32_t n = MAX_W * MAX_H;
    const LITERAL_CALL calls[] = {
        {8000, {300, 65535, -5, 130}, 1},  {8001, {300, 65535, -5, 130}, 1},
        {8002, {65535, 300, 300, -20}, 2}, {8003, {-5, 300, 65535, 130}, -1},
        {8004, {300, 300, 300, 0}, 1},
    };
    constexpr int CALLS = int(std::size(calls));
    std::vector<PIXEL_YC> inputs;
    for (int k = 0; k < CALLS; ++k) {
        const std::vector<PIXEL_YC> frame = camera_frame(MAX_W, MAX_H, k);
        inputs.insert(inputs.end(), frame.begin(), frame.end());
    }
    std::vector<PIXEL_YC> expected = inputs;
    literal_calls(expected.data(), n, calls, CALLS);
    // The same calls with the tracks kept to the sliders' ranges.
    LITERAL_CALL kept[CALLS];
    for (int k = 0; k < CALLS; ++k) {
        kept[k] = calls[k];
        for (int t = 0; t < 4; ++t)
            kept[k].tracks[t] = std::clamp(calls[k].tracks[t], 0, t == 3 ? 100 : 255);
    }
    std::vector<PIXEL_YC> within_ranges = inputs;
    literal_calls(within_ranges.data(), n, kept, CALLS);
    ASSERT_NE(first_difference(expected.data(), within_ranges.data(), n * CALLS), "")
        << "the fixture cannot tell the tracks from the sliders' ranges";

    std::vector<PIXEL_YC> image(static_cast<size_t>(n));
    set_image_area(image.data(), MAX_W, MAX_H, MAX_W, MAX_H);
    for (int k = 0; k < CALLS; ++k) {
        SCOPED_TRACE(testing::Message() << "call " << k << ", frame " << calls[k].frame);
        const auto area = std::ptrdiff_t(k) * n;
        std::copy(inputs.begin() + area, inputs.begin() + area + n, image.begin());
        std::copy(std::begin(calls[k].tracks), std::end(calls[k].tracks), track);
        check[0] = calls[k].check;
        ASSERT_NE(call(calls[k].frame), 0);
        EXPECT_EQ(first_difference(expected.data() + area, image.data(), n), "");
    }
}

struct AREA {
    int max_w, max_h;
};

// An empty image area is done at once: success, with get_frame still asked
// and the area neither read nor written.
TEST_F(HostStandIn, EmptyImageArea) {
    const AREA areas[] = {{0, 1088}, {2048, 0}, {-1, 1088}, {2048, -1}, {-2, -3}, {0, 0}};
    const NO_ACCESS_PAGE page;
    for (const AREA& a : areas) {
        SCOPED_TRACE(testing::Message() << a.max_w << " x " << a.max_h);
        set_image_area(page.pixels(), 0, 0, a.max_w, a.max_h);
        EXPECT_NE(call(7), 0);
    }
}

// A frame that cannot be done reports 0 without touching the image area.
TEST_F(HostStandIn, ImageAreaThatCannotBeDone) {
    const struct {
        const char* name;
        AREA area;
        bool null_image;
    } cases[] = {
        {"no image area", {16, 16}, true},
        {"65536 x 65536, whose product is 0 in 32 bits", {65536, 65536}, false},
        {"just over 2^31 pixels", {46341, 46341}, false},
        {"2^32 - 2 pixels", {INT_MAX, 2}, false},
    };
    const NO_ACCESS_PAGE page;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_image_area(c.null_image ? nullptr : page.pixels(), 16, 16, c.area.max_w, c.area.max_h);
        EXPECT_EQ(call(9), 0);
    }
}

}  // namespace
