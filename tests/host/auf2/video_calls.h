// What the adapter's tests share: video calls made the way the successor host
// makes them, frames with transparent parts to feed them, and the model the
// calls must agree with.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/auf2/effect_instances.h"
#include "host/auf2/records.h"
#include "reduce/reduce.h"

using varnel::PIXEL_RGBA;
using varnel::auf2::EFFECT_INSTANCES;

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

// One video call of effect `effect_id` on `input` as the object's frame
// `frame`. `during_get` runs inside get_image_data, as the host's other work
// may.
CALL_OUTCOME call_video(EFFECT_INSTANCES* instances, int64_t effect_id, int32_t frame,
                        const FRAME& input, const varnel::REDUCE_SETTINGS& settings,
                        const std::function<void()>& during_get = {});

// The same through the module's own entry points: the table's
// func_proc_video, with the settings the items hold.
CALL_OUTCOME call_module(int64_t effect_id, int32_t frame, const FRAME& input,
                         const std::function<void()>& during_get = {});

// What a call must give: one core context per effect instance, started
// afresh when the image size changes or the instance is forgotten.
class MODEL {
  public:
    std::vector<PIXEL_RGBA> run(int64_t effect_id, int32_t frame, const FRAME& input,
                                const varnel::REDUCE_SETTINGS& settings);
    void forget(int64_t effect_id) { instances_.erase(effect_id); }

  private:
    struct INSTANCE {
        varnel::REDUCE_CONTEXT_OWNER context;
        int32_t width = 0;
        int32_t height = 0;
    };
    std::map<int64_t, std::unique_ptr<INSTANCE>> instances_;
};

// The model's output of `frame` with no history at all.
std::vector<PIXEL_RGBA> fresh_output(int32_t frame, const FRAME& input,
                                     const varnel::REDUCE_SETTINGS& settings);

// Empty when the images are the same; else where they first differ.
std::string first_rgba_difference(const std::vector<PIXEL_RGBA>& expected,
                                  const std::vector<PIXEL_RGBA>& got);
