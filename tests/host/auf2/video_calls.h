// What the adapter's tests share: video calls made the way the successor host
// makes them, frames with transparent parts to feed them, and the model the
// calls must agree with.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "host/auf2/drawn_copies.h"
#include "host/auf2/filter_table.h"
#include "host/auf2/records.h"
#include "reduce/reduce.h"

using varnel::PIXEL_HF64;
using varnel::PIXEL_RGBA;
using varnel::auf2::DRAWN_COPIES;
using varnel::auf2::HOST_FEATURES;

// The newest host the adapter knows, without user data.
constexpr HOST_FEATURES NEWEST_HOST = {2010500, false};

struct FRAME {
    int32_t width;
    int32_t height;
    std::vector<PIXEL_RGBA> pixels;
};

// A still scene under fresh noise on every frame, so that the time axis has
// pixels to hold: its left quarter transparent (colour bytes and all), a
// half-transparent band across, and a block that moves with the frame number.
// Each `variant` has noise and shades of its own.
FRAME test_frame(int32_t width, int32_t height, int32_t frame, uint32_t variant = 0);

// What the host saw of one call.
struct CALL_OUTCOME {
    bool result;
    int gets;  // calls of get_image_data
    int sets;  // calls of set_image_data, and the last one's size
    int set_width;
    int set_height;
    std::vector<PIXEL_RGBA> image;  // the object's image afterwards
};

// What a call is for: the effect instance, the object drawn and the part of
// it, and the instance's user data.
struct CALL_TARGET {
    int64_t effect_id;
    int64_t object_id;
    int32_t index = 0;
    int32_t num = 1;
    void* userdata = nullptr;
};

// One video call for `target` on `input` as the object's frame `frame`, from
// the newest host. `during_get` runs inside get_image_data, as the host's
// other work may.
CALL_OUTCOME call_copy(DRAWN_COPIES* drawn, const CALL_TARGET& target, int32_t frame,
                       const FRAME& input, const varnel::REDUCE_SETTINGS& settings,
                       const std::function<void()>& during_get = {},
                       const HOST_FEATURES& host = NEWEST_HOST);

// The same for the instance of `effect_id`, alone on an object of its own.
CALL_OUTCOME call_video(DRAWN_COPIES* drawn, int64_t effect_id, int32_t frame, const FRAME& input,
                        const varnel::REDUCE_SETTINGS& settings,
                        const std::function<void()>& during_get = {});

// The same through the module's own entry points: the table's
// func_proc_video, with the settings the items hold.
CALL_OUTCOME call_module(int64_t effect_id, int32_t frame, const FRAME& input,
                         const std::function<void()>& during_get = {});

// The object as a host from beta48 keeps it, in its own half floats.
struct HF64_FRAME {
    int32_t width;
    int32_t height;
    std::vector<PIXEL_HF64> pixels;
};

// How a host from beta48 meets one call: its half-float services there or
// not, failing or not.
struct HF64_HOST {
    HOST_FEATURES features = NEWEST_HOST;
    bool offers_services = true;
    bool read_fails = false;
    bool write_fails = false;
};

// What that host saw of one call: the half-float reads and writes of the
// object and the 8-bit gets and sets, whether the module ever asked for
// another resource, size, pitch or format than the object's, and the object
// afterwards.
struct HF64_OUTCOME {
    bool result;
    int reads;
    int writes;
    int rgba_gets;
    int rgba_sets;
    bool asked_amiss;
    std::vector<PIXEL_HF64> image;
};

// One video call for `target` on `input`, on `host`. Its 8-bit services are
// its own conversion of the half floats: un-premultiplied, clamped to 0-1
// and rounded to the nearest code, and back premultiplied by the code's
// alpha.
HF64_OUTCOME call_hf64(DRAWN_COPIES* drawn, const CALL_TARGET& target, int32_t frame,
                       const HF64_FRAME& input, const varnel::REDUCE_SETTINGS& settings,
                       const HF64_HOST& host = {});

// The 8-bit image the host's get_image_data gives of `input`, and the half
// floats its set_image_data makes of an 8-bit image.
FRAME rgba_of(const HF64_FRAME& input);
std::vector<PIXEL_HF64> hf64_of(const std::vector<PIXEL_RGBA>& image);

// What a call must give: one core context per drawn copy, keyed as the
// caller likes, started afresh when the image size changes or the copy is
// forgotten.
class MODEL {
  public:
    using KEY = std::tuple<int64_t, int64_t, int32_t>;
    std::vector<PIXEL_RGBA> run(const KEY& copy, int32_t frame, const FRAME& input,
                                const varnel::REDUCE_SETTINGS& settings);
    // For call_video()'s effect_id.
    std::vector<PIXEL_RGBA> run(int64_t effect_id, int32_t frame, const FRAME& input,
                                const varnel::REDUCE_SETTINGS& settings) {
        return run(KEY{effect_id, 0, 0}, frame, input, settings);
    }
    void forget(const KEY& copy) { copies_.erase(copy); }
    void forget(int64_t effect_id) { forget(KEY{effect_id, 0, 0}); }

  private:
    struct COPY {
        varnel::REDUCE_CONTEXT_OWNER context;
        int32_t width = 0;
        int32_t height = 0;
    };
    std::map<KEY, std::unique_ptr<COPY>> copies_;
};

// The model's output of `frame` with no history at all.
std::vector<PIXEL_RGBA> fresh_output(int32_t frame, const FRAME& input,
                                     const varnel::REDUCE_SETTINGS& settings);

// Empty when the images are the same; else where they first differ.
std::string first_rgba_difference(const std::vector<PIXEL_RGBA>& expected,
                                  const std::vector<PIXEL_RGBA>& got);
