/*
 * Plays the host for the adapter's tests: it builds a video call record, runs the adapter on it
 * and returns what the adapter did. The services in the record are plain functions with no context
 * argument, so each call parks its state in a thread-local slot that they read. The image in that
 * state starts as the input, is handed out by the get services and is overwritten by the set
 * services. One path works in 8-bit pixels, the other in premultiplied half floats with the 8-bit
 * services as a fallback. MODEL drives the core directly, giving the tests an expected result to
 * compare.
 */
#include "tests/host/auf2/video_calls.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string_view>

#include "host/auf2/filter_table.h"
#include "host/auf2/func_proc_video.h"
#include "host/auf2/module.h"
#include "scale/hf64.h"
#include "scale/rgba8.h"

namespace {

using namespace varnel::auf2;

// The object a call draws: the target's, at its frame, of the input's size.
OBJECT_INFO object_of(const CALL_TARGET& target, int32_t frame, int32_t width, int32_t height) {
    OBJECT_INFO object = {};
    object.id = target.object_id;
    object.frame = frame;
    // The total is derived from the frame, so the frame drawn is the object's last: frame 7 gives
    // a total of 8.
    object.frame_total = frame + 1;
    object.width = width;
    object.height = height;
    object.effect_id = target.effect_id;
    object.index = target.index;
    object.num = target.num;
    return object;
}

// The call each thread is in, for the host's services, which are told
// nothing else.
struct HOST_CALL {
    // Its image is both the source of the get and the target of the set, so a get made after a set
    // would return the new pixels.
    CALL_OUTCOME outcome;
    const std::function<void()>* during_get;
};
thread_local HOST_CALL* current = nullptr;

// The buffer must hold as many pixels as the input, since no size is passed. The hook runs after
// the copy, so whatever it does cannot change the pixels this call has already been given.
void get_image_data(PIXEL_RGBA* buffer) {
    ++current->outcome.gets;
    std::memcpy(buffer, current->outcome.image.data(),
                current->outcome.image.size() * sizeof(PIXEL_RGBA));
    if (*current->during_get) (*current->during_get)();
}

// The count and size are recorded before the size is checked, so a set of the wrong size still
// shows in the outcome while the image keeps its old pixels.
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
    const OBJECT_INFO object = object_of(target, frame, input.width, input.height);
    PROC_VIDEO video = {};
    video.scene = &scene;
    video.object = &object;
    video.get_image_data = get_image_data;
    video.set_image_data = set_image_data;
    video.userdata = target.userdata;
    // Filled by position, so the order must follow the fields of CALL_OUTCOME. The hook is held by
    // pointer, which is enough because the caller's function outlives the call.
    HOST_CALL host = {{false, 0, 0, 0, 0, input.pixels}, &during_get};
    HOST_CALL* outer = current;  // a call made from inside another call's service
    current = &host;
    host.outcome.result = call(&video);
    current = outer;
    return host.outcome;
}

// ---- A host from beta48 ---------------------------------------------------------

struct HF64_CALL {
    HF64_OUTCOME outcome;
    const HF64_HOST* host;
};
// Cleared after a call rather than put back to an outer one, so calls of call_hf64 on one thread
// must not be nested.
thread_local HF64_CALL* current_hf64 = nullptr;

bool names_the_object(const char16_t* name) {
    return !name || std::u16string_view(name) == u"object";
}

// A buffer of the object's size, rows of at least its width in pixels, in
// the host's own format; anything else is the module asking amiss.
bool asks_for_the_object(const char16_t* name, int width, int height, int pitch, int32_t format) {
    const std::vector<PIXEL_HF64>& image = current_hf64->outcome.image;
    // The signs are tested before the casts to size_t, where a negative would become huge. The
    // pitch is in bytes at 8 per pixel: a width of 100 needs at least 800, and a longer, padded
    // row is accepted.
    const bool right = names_the_object(name) && format == IMAGE_FORMAT_HF64 && width > 0 &&
                       height > 0 && size_t(width) * size_t(height) == image.size() &&
                       int64_t(pitch) >= int64_t(width) * 8;
    if (!right) current_hf64->outcome.asked_amiss = true;
    return right;
}

// The read is counted even when it is refused. With read_fails set the arguments go unchecked, so
// such a call cannot set asked_amiss.
bool get_object_hf64(const char16_t* name, void* buffer, int width, int height, int pitch,
                     int32_t format) {
    ++current_hf64->outcome.reads;
    if (current_hf64->host->read_fails || !asks_for_the_object(name, width, height, pitch, format))
        return false;
    const PIXEL_HF64* image = current_hf64->outcome.image.data();
    // Copied row by row because the image is packed while the module's rows may carry padding.
    for (int row = 0; row < height; ++row)
        std::memcpy(static_cast<unsigned char*>(buffer) + size_t(row) * size_t(pitch),
                    image + size_t(row) * size_t(width), size_t(width) * 8);
    return true;
}

// The mirror of the read: the attempt is counted first, and a refused write leaves the image as it
// was.
bool set_object_hf64(const char16_t* name, const void* buffer, int width, int height, int pitch,
                     int32_t format) {
    ++current_hf64->outcome.writes;
    if (current_hf64->host->write_fails || !asks_for_the_object(name, width, height, pitch, format))
        return false;
    PIXEL_HF64* image = current_hf64->outcome.image.data();
    for (int row = 0; row < height; ++row)
        std::memcpy(image + size_t(row) * size_t(width),
                    static_cast<const unsigned char*>(buffer) + size_t(row) * size_t(pitch),
                    size_t(width) * 8);
    return true;
}

bool object_size(const char16_t*, int*, int*) {
    current_hf64->outcome.asked_amiss = true;  // the module knows the size from the object
    return false;
}

void get_rgba_of_hf64(PIXEL_RGBA* buffer) {
    ++current_hf64->outcome.rgba_gets;
    // The size is given as 0 by 0 because the conversion walks the pixels and merely passes the
    // size along.
    const FRAME rgba = rgba_of({0, 0, current_hf64->outcome.image});
    std::memcpy(buffer, rgba.pixels.data(), rgba.pixels.size() * sizeof(PIXEL_RGBA));
}

void set_rgba_of_hf64(const PIXEL_RGBA* buffer, int width, int height) {
    HF64_OUTCOME& outcome = current_hf64->outcome;
    ++outcome.rgba_sets;
    if (size_t(width) * size_t(height) != outcome.image.size()) {
        outcome.asked_amiss = true;
        return;
    }
    outcome.image = hf64_of(std::vector<PIXEL_RGBA>(buffer, buffer + outcome.image.size()));
}

// Halves round away from zero: 0.5 gives 127.5, hence code 128.
uint8_t code_of(float value) {
    return uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

FRAME rgba_of(const HF64_FRAME& input) {
    FRAME out = {input.width, input.height, {}};
    for (const PIXEL_HF64& p : input.pixels) {
        const float a = varnel::float_from_half(p.a);
        // Dividing by alpha undoes the premultiplication: 0.25 at alpha 0.5 is 0.5, code 128. At
        // alpha 0 there is no colour to recover, and the test avoids dividing by zero.
        const auto straight = [&](uint16_t c) {
            return a > 0 ? code_of(varnel::float_from_half(c) / a) : uint8_t(0);
        };
        out.pixels.push_back({straight(p.r), straight(p.g), straight(p.b), code_of(a)});
    }
    return out;
}

// Colour under alpha 0 becomes 0 here, so a trip through the 8-bit services does not bring back
// the colour bytes of transparent pixels.
std::vector<PIXEL_HF64> hf64_of(const std::vector<PIXEL_RGBA>& image) {
    std::vector<PIXEL_HF64> out;
    for (const PIXEL_RGBA& p : image) {
        const float a = p.a / 255.0f;
        const auto premultiplied = [&](uint8_t c) {
            return varnel::half_from_float(c / 255.0f * a);
        };
        out.push_back({premultiplied(p.r), premultiplied(p.g), premultiplied(p.b),
                       varnel::half_from_float(a)});
    }
    return out;
}

HF64_OUTCOME call_hf64(DRAWN_COPIES* drawn, const CALL_TARGET& target, int32_t frame,
                       const HF64_FRAME& input, const varnel::REDUCE_SETTINGS& settings,
                       const HF64_HOST& host) {
    const SCENE_INFO scene = {1920, 1080, 30, 1, 48000};
    const OBJECT_INFO object = object_of(target, frame, input.width, input.height);
    PROC_VIDEO video = {};
    video.scene = &scene;
    video.object = &object;
    video.get_image_data = get_rgba_of_hf64;
    video.set_image_data = set_rgba_of_hf64;
    // Without the offer these three pointers stay null from the initialiser, and the 8-bit pair
    // above is all the module has to work with.
    if (host.offers_services) {
        video.get_image_resource_size = object_size;
        video.get_image_resource_data = get_object_hf64;
        video.set_image_resource_data = set_object_hf64;
    }
    video.userdata = target.userdata;
    HF64_CALL call = {{false, 0, 0, 0, 0, false, input.pixels}, &host};
    current_hf64 = &call;
    call.outcome.result = process_video(&video, settings, host.features, drawn);
    current_hf64 = nullptr;
    return call.outcome;
}

FRAME test_frame(int32_t width, int32_t height, int32_t frame, uint32_t variant) {
    // The seed is made from the arguments alone, so asking for the same frame again repeats its
    // noise. The height is not part of it.
    std::mt19937 noise(uint32_t(frame) * 7919u + uint32_t(width) + variant * 104729u);
    std::uniform_int_distribution<int> jitter(-3, 3);
    const auto code = [&](int base) { return uint8_t(std::clamp(base + jitter(noise), 0, 255)); };
    FRAME f = {width, height, std::vector<PIXEL_RGBA>(size_t(width) * size_t(height))};
    // The block moves 5 pixels a frame and wraps at half the width: at width 64, frame 7 puts it
    // at 35 % 32 = 3. The max keeps the divisor from being 0 at width 1.
    const int block_x = (frame * 5) % std::max(1, width / 2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool in_block = x >= block_x && x < block_x + width / 4 && y < height / 3;
            // Outside the block the shade rises along the diagonal. At 64x48 with variant 0, pixel
            // (32, 24) gets 40 + 150 * 56 / 112 = 115.
            const int shade =
                in_block ? 230 : 40 + int(variant % 8) * 4 + 150 * (x + y) / (width + height);
            // The transparent quarter is tested first, so the half-transparent band begins to its
            // right. At 64x48 that means alpha 0 for x below 16, then 128 on rows 24 to 31.
            const uint8_t alpha = x < width / 4                             ? 0
                                  : (y >= height / 2 && y < height * 2 / 3) ? 128
                                                                            : 255;
            // Braces evaluate from left to right, which fixes the order of the noise draws as red,
            // green, blue. Transparent pixels draw too, so they have colours of their own.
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
    // The object's id comes from an integer division: effect 70 is on object 7, and so are 71 to
    // 79.
    return call_copy(drawn, {effect_id, effect_id / 10}, frame, input, settings, during_get);
}

CALL_OUTCOME call_module(int64_t effect_id, int32_t frame, const FRAME& input,
                         const std::function<void()>& during_get) {
    // No settings or drawn copies are passed, because the module's entry point takes just the
    // record and uses its own.
    return call_host({effect_id, effect_id / 10}, frame, input, during_get,
                     GetFilterPluginTable()->func_proc_video);
}

std::vector<PIXEL_RGBA> MODEL::run(const KEY& key, int32_t frame, const FRAME& input,
                                   const varnel::REDUCE_SETTINGS& settings) {
    // A key not seen before gets a null pointer here, which the next test turns into a new copy.
    // Holding a reference lets the replacement land in the map.
    std::unique_ptr<COPY>& copy = copies_[key];
    // Both sides are compared, not the pixel count, so going from 64x32 to 32x64 also drops the
    // history.
    if (!copy || copy->width != input.width || copy->height != input.height) {
        copy = std::make_unique<COPY>();
        copy->width = input.width;
        copy->height = input.height;
    }
    const int32_t n = int32_t(input.pixels.size());
    std::vector<varnel::PIXEL_YC> pixels(input.pixels.size());
    std::vector<uint8_t> taking_part(input.pixels.size());
    // The mask filled here must reach the core together with the converted pixels, as it marks
    // which of them take part.
    varnel::rgba_to_yc48(input.pixels.data(), n, pixels.data(), taking_part.data());
    varnel::reduce_frame(copy->context.get(), pixels.data(), taking_part.data(), n, settings, frame,
                         nullptr);
    std::vector<PIXEL_RGBA> output(input.pixels.size());
    varnel::rgba_from_yc48(pixels.data(), input.pixels.data(), n, output.data());
    return output;
}

std::vector<PIXEL_RGBA> fresh_output(int32_t frame, const FRAME& input,
                                     const varnel::REDUCE_SETTINGS& settings) {
    // The temporary model starts with an empty map and is destroyed with its context on return, so
    // no history can carry over between calls.
    return MODEL().run(0, frame, input, settings);
}

std::string first_rgba_difference(const std::vector<PIXEL_RGBA>& expected,
                                  const std::vector<PIXEL_RGBA>& got) {
    // Sizes are compared first so that the loop can index both images by the same count.
    if (expected.size() != got.size())
        return "expected " + std::to_string(expected.size()) + " pixels, got " +
               std::to_string(got.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const PIXEL_RGBA e = expected[i], g = got[i];
        if (std::memcmp(&e, &g, sizeof e) == 0) continue;
        std::ostringstream out;
        // The index counts through the rows: in an image 64 wide, pixel 70 is x 6 on row 1. The
        // casts make the bytes print as numbers instead of characters.
        out << "pixel " << i << ": expected " << int(e.r) << "," << int(e.g) << "," << int(e.b)
            << "," << int(e.a) << ", got " << int(g.r) << "," << int(g.g) << "," << int(g.b) << ","
            << int(g.a);
        return out.str();
    }
    return {};
}
