// One regular clip through the frei0r adapter, with the times each frei0r
// host gives (or loses), and through the successor host's video call with its
// frame numbers on the hosts that hand over 8-bit RGBA, those before beta48:
// the same bytes from frame 0 on, every frame after the first held against
// the one before, as varnel numbers its frames too. From beta48 on the
// successor hands over its own half floats, which no other front end sees.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/host/auf2/video_calls.h"
#include "tests/host/frei0r/adapter_run.h"

namespace {

constexpr int WIDTH = 40, HEIGHT = 24, FRAMES = 8;

struct HOST_TIMES {
    const char* host;
    double start, step;  // the first frame's time and the frame step
};

// ffmpeg in milliseconds; MLT and GStreamer in seconds, GStreamer from 0.08
// out of MP4; ffmpeg's time for a frame it lost the timestamp of, the same
// for every frame.
const HOST_TIMES HOSTS[] = {
    {"ffmpeg", 0, 40},
    {"melt", 0, 0.04},
    {"GStreamer out of MP4", 0.08, 0.04},
    {"ffmpeg with its times lost", -9.223372036854776e18 / 12800 * 1000, 0},
};

// The successor's first release with filter plug-ins, and its last before
// beta48.
constexpr HOST_FEATURES RGBA_HOSTS[] = {{2001400, false}, {2004700, false}};

std::string through_successor(const std::string& frames, bool time_axis,
                              const HOST_FEATURES& host) {
    DRAWN_COPIES drawn;
    varnel::REDUCE_SETTINGS settings = varnel::DEFAULT_SETTINGS;
    settings.time_axis = time_axis;
    std::string out;
    for (int k = 0; k < FRAMES; ++k) {
        FRAME input = {WIDTH, HEIGHT, std::vector<PIXEL_RGBA>(size_t(WIDTH) * HEIGHT)};
        std::memcpy(input.pixels.data(), frame_of(frames, WIDTH, HEIGHT, k).data(),
                    input.pixels.size() * sizeof(PIXEL_RGBA));
        const CALL_OUTCOME got = call_copy(&drawn, {1, 0}, k, input, settings, {}, host);
        EXPECT_TRUE(got.result) << "frame " << k;
        out.append(reinterpret_cast<const char*>(got.image.data()),
                   got.image.size() * sizeof(PIXEL_RGBA));
    }
    return out;
}

TEST(FrontEnds, GiveTheSameBytesForTheSameRgbaFramesFromFrameZeroOn) {
    const std::string frames = gradient_frames(WIDTH, HEIGHT, FRAMES, 11, 3, true);
    for (const HOST_FEATURES& successor_host : RGBA_HOSTS) {
        SCOPED_TRACE("the successor " + std::to_string(successor_host.version));
        const std::string successor = through_successor(frames, true, successor_host);
        // Each frame after the first differs from its output with no history.
        const std::string unheld = through_successor(frames, false, successor_host);
        for (int k = 1; k < FRAMES; ++k) {
            EXPECT_NE(frame_of(successor, WIDTH, HEIGHT, k), frame_of(unheld, WIDTH, HEIGHT, k))
                << "the clip does not show whether frame " << k << " is held";
        }
        for (const HOST_TIMES& host : HOSTS) {
            std::vector<double> times;
            for (int k = 0; k < FRAMES; ++k)
                times.push_back(host.start + k * host.step);
            const std::string frei0r = run_adapter(WIDTH, HEIGHT, frames, times, {});
            for (int k = 0; k < FRAMES; ++k) {
                EXPECT_TRUE(frame_of(frei0r, WIDTH, HEIGHT, k) ==
                            frame_of(successor, WIDTH, HEIGHT, k))
                    << host.host << ": frame " << k << " differs";
            }
        }
    }
}

}  // namespace
