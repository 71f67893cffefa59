// How the differential fuzzer's bytes become a run of frames, for the
// fuzzer that reads them and for the program that writes its seeds:
//
//   run      bands:u8 executor:u8 tables:u8 (odd: lent a set made apart),
//            then frames while bytes last
//   frame    flags:u8 (bit 0 the time axis, 1 a mask, 2 new settings, 3 a new
//            size, bits 4-5 the number's step, 6-7 the content's kind), then
//              number:i32               when the step is ANY
//              4 x (form:u8 value:u16)  new thresholds y, cb, cr and ratio
//              size:u16                 the frame's n pixels, by pixels_of()
//              content                  the n pixels, by the content's kind
//              mask                     a bit per pixel, eight to a byte
//
// Numbers are little-endian, and bytes past the end read as 0, so that any
// input at all is a run.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

namespace varnel::fuzz {

// A size is taken modulo MAX_PIXELS + 1; one of LARGE_SIZES or more gives
// LARGE_PIXELS and up instead, room for two values held by more pixels than
// the visiting order's counting sort takes.
constexpr int32_t MAX_PIXELS = 400;
constexpr uint16_t LARGE_SIZES = 0xF000;
constexpr int32_t LARGE_PIXELS = 4096;
constexpr int MAX_FRAMES = 16;

inline int32_t pixels_of(uint16_t size) {
    return size >= LARGE_SIZES ? LARGE_PIXELS + (size & 0x3FF) : size % (MAX_PIXELS + 1);
}

// The pixels of a frame until one gives its size.
constexpr int32_t FIRST_SIZE = 16;
// The bands byte is taken modulo this: 0 for the frame size's choice, up to
// MAX_BANDS, and a few beyond, which the core clamps.
constexpr int BAND_CHOICES = 72;

// Who runs a frame's pieces.
enum class EXECUTOR { CALLER, REVERSED, THREADS };
constexpr int EXECUTOR_COUNT = 3;

// How a frame's number follows the one before (the first follows -1).
enum class NUMBER_STEP { NEXT, SAME, BEFORE, ANY };

// What the content of a frame is:
//   RAW            y, cb, cr: i16 for each pixel
//   PALETTES       for each component count:u8 (1 + count % 32 values) and
//                  its values, i16; then pattern:u16 and for 1 + pattern % n
//                  pixels u16, bits 0-4, 5-9 and 10-15 each an index into a
//                  palette (modulo its length), the pattern repeated over the
//                  n pixels
//   EDITED_INPUT   the previous frame's input, EDITED_OUTPUT its output, cut
//                  or grown with zero pixels to n, then count:u8 edits, each
//                  position:u16 (modulo n) and dy, dcb, dcr: i8 added to the
//                  pixel there, kept to 16 bits
enum class CONTENT { RAW, PALETTES, EDITED_INPUT, EDITED_OUTPUT };

constexpr int PALETTE_SIZE = 32;

struct FRAME_FLAGS {
    bool time_axis;
    bool masked;
    bool new_settings;
    bool new_size;
    NUMBER_STEP step;
    CONTENT content;
};

inline FRAME_FLAGS frame_flags(uint8_t byte) {
    return {(byte & 1) != 0,
            (byte & 2) != 0,
            (byte & 4) != 0,
            (byte & 8) != 0,
            NUMBER_STEP(byte >> 4 & 3),
            CONTENT(byte >> 6 & 3)};
}

inline uint8_t flags_byte(const FRAME_FLAGS& f) {
    return uint8_t(int(f.time_axis) | int(f.masked) << 1 | int(f.new_settings) << 2 |
                   int(f.new_size) << 3 | int(f.step) << 4 | int(f.content) << 6);
}

// A setting is a form and a 16-bit value: form 0 takes the value modulo 512
// (the hosts' ranges and a little beyond), 1 as signed, 2 as unsigned, and 3
// picks among values far outside any range.
constexpr int SETTING_FORMS = 4;
constexpr int FAR_SETTINGS[] = {INT_MIN, INT_MIN + 1, -65536,      65536,
                                65537,   1 << 20,     INT_MAX - 1, INT_MAX};
constexpr int FAR_SETTING_COUNT = int(sizeof FAR_SETTINGS / sizeof FAR_SETTINGS[0]);

inline int setting_of(uint8_t form, uint16_t value) {
    switch (form % SETTING_FORMS) {
        case 0:
            return value % 512;
        case 1:
            return int16_t(value);
        case 2:
            return value;
        default:
            return FAR_SETTINGS[value % FAR_SETTING_COUNT];
    }
}

// The bytes of a run, read from the front.
class INPUT_BYTES {
  public:
    INPUT_BYTES(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool at_end() const { return at_ >= size_; }
    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t u16() {
        const uint8_t low = u8();
        return uint16_t(low | u8() << 8);
    }
    int16_t i16() { return int16_t(u16()); }
    int32_t i32() {
        const uint32_t low = u16();
        return int32_t(low | uint32_t(u16()) << 16);
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The bytes of a run, written in the same order.
class OUTPUT_BYTES {
  public:
    void u8(int v) { bytes_ += char(uint8_t(v)); }
    void u16(int v) {
        u8(v);
        u8(v >> 8);
    }
    void i32(int32_t v) {
        u16(int(uint32_t(v) & 0xFFFF));
        u16(int(uint32_t(v) >> 16));
    }
    // A setting in the first form that gives it; false when none does.
    bool setting(int v) {
        for (int form = 0; form < SETTING_FORMS - 1; ++form) {
            const uint16_t value = uint16_t(v);
            if (setting_of(uint8_t(form), value) != v) continue;
            u8(form);
            u16(value);
            return true;
        }
        for (int k = 0; k < FAR_SETTING_COUNT; ++k) {
            if (FAR_SETTINGS[k] != v) continue;
            u8(SETTING_FORMS - 1);
            u16(k);
            return true;
        }
        return false;
    }
    const std::string& bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

}  // namespace varnel::fuzz
