// Writes the sequences of processing calls that the host stand-ins replay.
//
//   make_sequences NAME FILE
//
// "steps": small image areas, larger than the picture, through the time
// axis's cases (consecutive frames, a frame processed again, jumps, the check
// off and on again, frame numbers at the ends of their range) and settings
// across their ranges, each with the check on and off.
// "large": frames of 1280x720 and 1920x1080 pixels with the time axis on,
// the image area growing and shrinking between calls.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "sequence_file.h"

namespace {

struct PIXEL {
    int16_t y, cb, cr;
};

enum class CONTENT {
    SCENE,    // smooth shades, flat patches, a moving block and light noise
    EXTREME,  // values over the whole signed 16-bit range, crowding its ends
};

struct SETTINGS {
    int32_t track[4];  // thresholds of y, cb, cr; ratio in percent
    int32_t check;     // time axis
};

constexpr SETTINGS DEFAULTS = {{50, 80, 50, 30}, 1};

struct CALL {
    int32_t frame;
    int32_t w, h, max_w, max_h;
    SETTINGS settings;
    CONTENT content;
};

uint32_t next_random(uint64_t* state) {
    *state = *state * 6364136223846793005u + 1442695040888963407u;
    return uint32_t(*state >> 33);
}

int16_t noise(uint64_t* state, int spread) {
    return int16_t(int(next_random(state) % uint32_t(2 * spread + 1)) - spread);
}

// The same scene on every frame but for the block's position and the noise,
// so that consecutive frames are close where the picture is still.
PIXEL scene_pixel(const CALL& call, int x, int y, uint64_t* state) {
    const int block_x = int(uint32_t(call.frame) % 97u) * 3 % call.max_w;
    const bool in_block =
        x >= block_x && x < block_x + call.max_w / 6 && y >= call.max_h / 3 && y < call.max_h / 2;
    const bool flat = (x / 24 + y / 16) % 5 == 0;
    int luma = in_block ? 3600 : flat ? 1200 : 300 + 3000 * x / call.max_w;
    int blue = in_block ? -1500 : flat ? 400 : -1800 + 3000 * y / call.max_h;
    int red = in_block ? 1700 : flat ? -300 : 1000 - 2000 * (x + y) / (call.max_w + call.max_h);
    const int spread = flat ? 2 : 12;
    return {int16_t(luma + noise(state, spread)), int16_t(blue + noise(state, spread)),
            int16_t(red + noise(state, spread))};
}

int16_t extreme_value(uint64_t* state) {
    const uint32_t r = next_random(state);
    switch (r % 4) {
        case 0:
            return int16_t(-32768 + int(r / 4 % 40));
        case 1:
            return int16_t(32767 - int(r / 4 % 40));
        default:
            return int16_t(int(r / 4 % 65536) - 32768);
    }
}

std::vector<PIXEL> paint(const CALL& call, uint64_t* state) {
    std::vector<PIXEL> pixels(size_t(call.max_w) * size_t(call.max_h));
    for (int y = 0; y < call.max_h; ++y) {
        for (int x = 0; x < call.max_w; ++x) {
            PIXEL& p = pixels[size_t(y) * size_t(call.max_w) + size_t(x)];
            if (call.content == CONTENT::SCENE) {
                p = scene_pixel(call, x, y, state);
            } else {
                p = {extreme_value(state), extreme_value(state), extreme_value(state)};
            }
        }
    }
    return pixels;
}

// Image areas a little larger than the picture, as the host hands them out.
CALL small_call(int32_t frame, SETTINGS settings, CONTENT content = CONTENT::SCENE) {
    return {frame, 150, 84, 160, 90, settings, content};
}

std::vector<CALL> steps_sequence() {
    const SETTINGS off = {{50, 80, 50, 30}, 0};
    const SETTINGS stronger = {{100, 120, 100, 50}, 1};
    std::vector<CALL> calls = {
        small_call(0, DEFAULTS),  // a fresh module: frame 0 has no previous frame
        small_call(1, DEFAULTS),
        small_call(2, DEFAULTS),
        small_call(3, DEFAULTS),
        small_call(3, stronger),  // processed again after a change of settings
        small_call(4, DEFAULTS),
        small_call(40, DEFAULTS),  // a jump forwards
        small_call(41, DEFAULTS),
        small_call(42, off),
        small_call(43, off),
        small_call(42, DEFAULTS),                        // on again: frame 41 is still held
        small_call(44, DEFAULTS),                        // 43 was never stored
        small_call(20, DEFAULTS),                        // a jump backwards
        {21, 60, 40, 64, 64, DEFAULTS, CONTENT::SCENE},  // a smaller image area
        small_call(22, DEFAULTS),
        small_call(std::numeric_limits<int32_t>::max(), DEFAULTS),
        small_call(std::numeric_limits<int32_t>::min(), DEFAULTS),
    };
    const SETTINGS sweep[] = {
        {{0, 0, 0, 30}, 1},   {{255, 255, 255, 100}, 1}, {{50, 80, 50, 0}, 1},
        {{50, 80, 50, 1}, 1}, {{255, 0, 255, 100}, 1},   {{3, 200, 17, 73}, 1},
        {{1, 1, 1, 50}, 1},   {{128, 64, 32, 99}, 1},
    };
    // Each setting on two consecutive frames with the check on, so that the
    // second is held against the first, then on a third with it off.
    int32_t frame = 100;
    for (const CONTENT content : {CONTENT::SCENE, CONTENT::EXTREME}) {
        for (SETTINGS s : sweep) {
            for (const int32_t check : {1, 1, 0}) {
                s.check = check;
                calls.push_back(small_call(frame++, s, content));
            }
        }
    }
    return calls;
}

std::vector<CALL> large_sequence() {
    const SETTINGS strongest = {{255, 255, 255, 100}, 1};
    const SETTINGS no_merge = {{50, 80, 50, 0}, 1};
    return {
        {0, 1280, 720, 1280, 720, DEFAULTS, CONTENT::SCENE},
        {1, 1280, 720, 1280, 720, DEFAULTS, CONTENT::SCENE},
        {2, 1440, 1080, 1920, 1080, DEFAULTS, CONTENT::SCENE},  // the history grows
        {3, 1440, 1080, 1920, 1080, DEFAULTS, CONTENT::SCENE},
        {3, 1440, 1080, 1920, 1080, no_merge, CONTENT::SCENE},
        {4, 1280, 720, 1280, 720, strongest, CONTENT::SCENE},  // smaller than the history
        {9, 1920, 1080, 1920, 1080, strongest, CONTENT::EXTREME},
    };
}

bool write_all(FILE* out, const void* data, size_t size) {
    return std::fwrite(data, 1, size, out) == size;
}

bool write_sequence(FILE* out, const std::vector<CALL>& calls) {
    const int32_t counts[3] = {4, 1, int32_t(calls.size())};
    if (!write_all(out, SEQUENCE_MAGIC, sizeof SEQUENCE_MAGIC) ||
        !write_all(out, counts, sizeof counts))
        return false;
    uint64_t state = 0x5EED;
    for (const CALL& call : calls) {
        // The record's frame field differs from what get_frame answers.
        const CALL_HEADER header = {call.frame, call.frame ^ 0x55, call.w,
                                    call.h,     call.max_w,        call.max_h};
        const std::vector<PIXEL> pixels = paint(call, &state);
        if (!write_all(out, &header, sizeof header) ||
            !write_all(out, call.settings.track, sizeof call.settings.track) ||
            !write_all(out, &call.settings.check, sizeof call.settings.check) ||
            !write_all(out, pixels.data(), pixels.size() * sizeof(PIXEL)))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string name = argc == 3 ? argv[1] : "";
    if (name != "steps" && name != "large") {
        std::fprintf(stderr, "usage: make_sequences steps|large FILE\n");
        return 2;
    }
    FILE* out = std::fopen(argv[2], "wb");
    const bool ok =
        out && write_sequence(out, name == "steps" ? steps_sequence() : large_sequence());
    if (!out || std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "make_sequences: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
