#include "tests/host/auf2/video_calls.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>

#include "host/auf2/filter_table.h"
#include "host/auf2/func_proc_video.h"
#include "host/auf2/module.h"
#include "scale/rgba8.h"

namespace {

using namespace varnel::auf2;

// The call each thread is in, for the host's services, which are told
// nothing else.
struct HOST_CALL {
    CALL_OUTCOME outcome;
    const std::function<void()>* during_get;
};
thread_local HOST_CALL* current = nullptr;

void get_image_data(PIXEL_RGBA* buffer) {
    ++current->outcome.gets;
    std::memcpy(buffer, current->outcome.image.data(),
                current->outcome.image.size() * sizeof(PIXEL_RGBA));
    if (*current->during_get) (*current->during_get)();
}

void set_image_data(const PIXEL_RGBA* buffer, int width, int height) {
    CALL_OUTCOME& outcome = current->outcome;
    ++outcome.sets;
    outcome.set_width = width;
    outcome.set_height = height;
    if (size_t(width) * size_t(height) == outcome.image.size())
        std::memcpy(outcome.image.data(), buffer, outcome.image.size() * sizeof(PIXEL_RGBA));
}

template <class CALL>
CALL_OUTCOME call_host(const CALL_TARGET& target, int32_t frame, const FRAME& input,
                       const std::function<void()>& during_get, CALL call) {
    const SCENE_INFO scene = {1920, 1080, 30, 1, 48000};
    OBJECT_INFO object = {};
    object.id = target.object_id;
    object.frame = frame;
    object.frame_total = frame + 1;
    object.width = input.width;
    object.height = input.height;
    object.effect_id = target.effect_id;
    object.index = target.index;
    object.num = target.num;
    PROC_VIDEO video = {};
    video.scene = &scene;
    video.object = &object;
    video.get_image_data = get_image_data;
    video.set_image_data = set_image_data;
    video.userdata = target.userdata;
    HOST_CALL host = {{false, 0, 0, 0, 0, input.pixels}, &during_get};
    HOST_CALL* outer = current;  // a call made from inside another call's service
    current = &host;
    host.outcome.result = call(&video);
    current = outer;
    return host.outcome;
}

}  // namespace

FRAME test_frame(int32_t width, int32_t height, int32_t frame, uint32_t variant) {
    std::mt19937 noise(uint32_t(frame) * 7919u + uint32_t(width) + variant * 104729u);
    std::uniform_int_distribution<int> jitter(-3, 3);
    const auto code = [&](int base) { return uint8_t(std::clamp(base + jitter(noise), 0, 255)); };
    FRAME f = {width, height, std::vector<PIXEL_RGBA>(size_t(width) * size_t(height))};
    const int block_x = (frame * 5) % std::max(1, width / 2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool in_block = x >= block_x && x < block_x + width / 4 && y < height / 3;
            const int shade =
                in_block ? 230 : 40 + int(variant % 8) * 4 + 150 * (x + y) / (width + height);
            const uint8_t alpha = x < width / 4                             ? 0
                                  : (y >= height / 2 && y < height * 2 / 3) ? 128
                                                                            : 255;
            f.pixels[size_t(y) * width + x] = {code(shade), code(255 - shade), code(shade / 2 + 60),
                                               alpha};
        }
    }
    return f;
}

CALL_OUTCOME call_copy(DRAWN_COPIES* drawn, const CALL_TARGET& target, int32_t frame,
                       const FRAME& input, const varnel::REDUCE_SETTINGS& settings,
                       const std::function<void()>& during_get, const HOST_FEATURES& host) {
    return call_host(target, frame, input, during_get, [&](PROC_VIDEO* video) {
        return process_video(video, settings, host, drawn);
    });
}

CALL_OUTCOME call_video(DRAWN_COPIES* drawn, int64_t effect_id, int32_t frame, const FRAME& input,
                        const varnel::REDUCE_SETTINGS& settings,
                        const std::function<void()>& during_get) {
    return call_copy(drawn, {effect_id, effect_id / 10}, frame, input, settings, during_get);
}

CALL_OUTCOME call_module(int64_t effect_id, int32_t frame, const FRAME& input,
                         const std::function<void()>& during_get) {
    return call_host({effect_id, effect_id / 10}, frame, input, during_get,
                     GetFilterPluginTable()->func_proc_video);
}

std::vector<PIXEL_RGBA> MODEL::run(const KEY& key, int32_t frame, const FRAME& input,
                                   const varnel::REDUCE_SETTINGS& settings) {
    std::unique_ptr<COPY>& copy = copies_[key];
    if (!copy || copy->width != input.width || copy->height != input.height) {
        copy = std::make_unique<COPY>();
        copy->width = input.width;
        copy->height = input.height;
    }
    const int32_t n = int32_t(input.pixels.size());
    std::vector<varnel::PIXEL_YC> pixels(input.pixels.size());
    std::vector<uint8_t> taking_part(input.pixels.size());
    varnel::rgba_to_yc48(input.pixels.data(), n, pixels.data(), taking_part.data());
    varnel::reduce_frame(copy->context.get(), pixels.data(), taking_part.data(), n, settings, frame,
                         nullptr);
    std::vector<PIXEL_RGBA> output(input.pixels.size());
    varnel::rgba_from_yc48(pixels.data(), input.pixels.data(), n, output.data());
    return output;
}

std::vector<PIXEL_RGBA> fresh_output(int32_t frame, const FRAME& input,
                                     const varnel::REDUCE_SETTINGS& settings) {
    return MODEL().run(0, frame, input, settings);
}

std::string first_rgba_difference(const std::vector<PIXEL_RGBA>& expected,
                                  const std::vector<PIXEL_RGBA>& got) {
    if (expected.size() != got.size())
        return "expected " + std::to_string(expected.size()) + " pixels, got " +
               std::to_string(got.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const PIXEL_RGBA e = expected[i], g = got[i];
        if (std::memcmp(&e, &g, sizeof e) == 0) continue;
        std::ostringstream out;
        out << "pixel " << i << ": expected " << int(e.r) << "," << int(e.g) << "," << int(e.b)
            << "," << int(e.a) << ", got " << int(g.r) << "," << int(g.g) << "," << int(g.b) << ","
            << int(g.a);
        return out.str();
    }
    return {};
}
