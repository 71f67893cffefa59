// A stand-in for the successor host: it loads the filter module as the host
// does, tells it the host's version, reads the registration table and its
// setting items, and replays a script of video calls on RGBA clips, laying
// the records out as a host of that version does: the object record and the
// video call's record each end where an inaccessible page begins, so that a
// module reading past what its host hands over faults.
//
//   [AUF2_STANDIN_HOST="VERSION [table-first]"] auf2_host_standin MODULE SCRIPT TABLE RESULTS
//   PIXELS
//
// VERSION is the host's version number (v2.1.5's when not set); the stand-in
// calls InitializePlugin with it before it asks for the table, or after with
// table-first. With AUF2_STANDIN_UNLOAD=without-uninitialize it then unloads
// the module without UninitializePlugin, as a host may, goes on with work of
// its own for a second while the module's workers may still be leaving, notes
// whether the module is still loaded, and loads it again and replays the
// script a second time. MODULE is the plug-in to load; "-" is this program itself,
// with the filter linked in (the native build). SCRIPT is "-" for no calls at
// all. TABLE gets a dump of the table and its items, RESULTS one line per
// call, PIXELS the object's image after every call outside a repeat. The exit
// status is 0 only when every call succeeded and the filter kept to its side
// (the image fetched once and set once at the object's size, no other
// service called, the records and the items left as the host wrote them,
// alpha unchanged, and the pixels whose alpha is 0 unchanged to the byte) and
// every check of the script held.
//
// A host from beta48 keeps the object in its own half floats (PIXEL_HF64)
// and offers the image resource services on it, in HF64 and PA64 with a
// pitch: it makes the object from the clip's frame by a choice of its own,
// each colour code c as 1.5 * c / 255, so that bright parts lie beyond white
// and the steps are not 8-bit codes, premultiplied by the code's alpha / 255
// and rounded to the nearest half. It reads and writes exactly height rows of
// pitch bytes, and a call fails when the module asks with a pitch below
// width * 8, for another size (a read of which it refuses, as the host does)
// or another resource than the object. Its 8-bit services are its own
// conversion too: un-premultiplied, clamped to 0-1 and rounded to the nearest
// code, and back premultiplied by the code's alpha. There the call must read
// and write the object once in half floats and use no 8-bit service, PIXELS
// gets the half floats, and alpha and the transparent pixels (alpha 0 or
// below) are judged by their bits.
//
// Script lines (# starts a comment):
//   clip NAME WIDTH HEIGHT FILE FRAMES   raw RGBA frames, one after another
//   values LUMA CB CR RATIO CHECK        what the host writes into the items
//   call OBJECT EFFECT_ID FRAME CLIP [part INDEX NUM] [as LABEL]
//                                        the effect instance of EFFECT_ID filters
//                                        the drawn object's frame FRAME (its part
//                                        INDEX of NUM), showing the clip's frame
//                                        FRAME mod FRAMES; LABEL names the output
//   destroy EFFECT_ID                    the instance is gone: with user data the
//                                        host calls func_destroy (and calls
//                                        func_create again before the instance's
//                                        next call, as for a new one)
//   same LABEL LABEL, differ LABEL LABEL the two outputs are (not) identical
//   together ... apart                   the calls between run at once, one
//                                        thread per effect instance, each
//                                        thread its own calls in order
//   repeat COUNT ... end                 the lines between, COUNT times; their
//                                        images are not written to PIXELS
//   memory mark                          notes the process's memory
//   memory within MIB                    the process holds at most MIB more than
//                                        at the mark
//
// With user data (flag 16 in the table) the host calls func_create for an
// instance before its first call and hands what it returned to every call.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "guarded_record.h"
#include "standin_module.h"

#ifdef _WIN32
#include <psapi.h>
#else
#include <malloc.h>
#endif

using namespace standin;

namespace {

// ---- The registration table ---------------------------------------------------------

// UTF-16 as UTF-8, for a dump people can read.
std::string utf8(const char16_t* text) {
    if (!text) return "null";
    std::string out;
    for (int i = 0; i < LONGEST_TEXT && text[i]; ++i) {
        const unsigned c = text[i];
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

const char* set_or_null(const void* pointer) {
    return pointer ? "set" : "null";
}

void dump_item(FILE* out, int i, const void* item) {
    const auto* head = static_cast<const ITEM_HEAD*>(item);
    std::fprintf(out, "item %d type %s\nitem %d name %s\n", i, utf8(head->type).c_str(), i,
                 utf8(head->name).c_str());
    if (same_text(head->type, u"track")) {
        const auto* track = static_cast<const TRACK_ITEM*>(item);
        std::fprintf(out, "item %d value %.17g\nitem %d min %.17g\nitem %d max %.17g\n", i,
                     track->value, i, track->min, i, track->max);
        std::fprintf(out, "item %d step %.17g\n", i, track->step);
    } else if (same_text(head->type, u"check")) {
        uint8_t value;
        std::memcpy(&value, &static_cast<const CHECK_ITEM*>(item)->value, 1);
        std::fprintf(out, "item %d value %u\n", i, unsigned(value));
    }
}

// Every field in the host's order, so that a field set by mistake shows too.
void dump_table(FILE* out, const TABLE& t, const MODULE& module) {
    std::fprintf(out, "flag %d\n", int(t.flag));
    std::fprintf(out, "name %s\n", utf8(t.name).c_str());
    std::fprintf(out, "label %s\n", utf8(t.label).c_str());
    std::fprintf(out, "information %s\n", utf8(t.information).c_str());
    std::fprintf(out, "items %s\n", set_or_null(t.items));
    int i = 0;
    for (; t.items && i < MOST_ITEMS && t.items[i]; ++i)
        dump_item(out, i, t.items[i]);
    std::fprintf(out, "item %d null\n", i);
    std::fprintf(out, "func_proc_video %s\n",
                 set_or_null(reinterpret_cast<void*>(t.func_proc_video)));
    std::fprintf(out, "func_proc_audio %s\n", set_or_null(t.func_proc_audio));
    std::fprintf(out, "func_create %s\n", set_or_null(reinterpret_cast<void*>(t.func_create)));
    std::fprintf(out, "func_destroy %s\n", set_or_null(reinterpret_cast<void*>(t.func_destroy)));
    std::fprintf(out, "export RequiredVersion %s\n",
                 set_or_null(reinterpret_cast<void*>(module.required_version)));
    std::fprintf(out, "export InitializePlugin %s\n",
                 set_or_null(reinterpret_cast<void*>(module.initialize)));
    std::fprintf(out, "export UninitializePlugin %s\n",
                 set_or_null(reinterpret_cast<void*>(module.uninitialize)));
}

// ---- The script ---------------------------------------------------------------------

struct CLIP {
    int width;
    int height;
    int frames;
    std::vector<PIXEL_RGBA> pixels;
};

struct CALL {
    int line;
    int64_t object_id;
    int64_t effect_id;
    int32_t frame;
    int32_t index;
    int32_t num;
    const CLIP* clip;
    std::string label;
    bool quiet;  // inside a repeat: no image to PIXELS
};

struct VALUES {
    std::vector<double> tracks;
    std::vector<int> checks;
};

// A step of the script: new values for the items, calls one after another or
// all at once, an instance's end, a check of two outputs, or of the memory.
struct STEP {
    enum KIND { VALUES_STEP, CALLS, DESTROY, SAME, DIFFER, MEMORY_MARK, MEMORY_WITHIN } kind;
    int line = 0;
    VALUES values;
    bool together = false;
    std::vector<CALL> calls;
    int64_t effect_id = 0;
    std::string labels[2];
    double mib = 0;
};

bool fail_at(int line, const std::string& why) {
    std::fprintf(stderr, "auf2_host_standin: script line %d: %s\n", line, why.c_str());
    return false;
}

bool read_clip(std::istringstream& words, int line, std::map<std::string, CLIP>* clips) {
    std::string name, file;
    CLIP clip;
    if (!(words >> name >> clip.width >> clip.height >> file >> clip.frames) || clip.width <= 0 ||
        clip.height <= 0 || clip.frames <= 0)
        return fail_at(line, "clip NAME WIDTH HEIGHT FILE FRAMES expected");
    clip.pixels.resize(size_t(clip.width) * clip.height * clip.frames);
    FILE* in = std::fopen(file.c_str(), "rb");
    const size_t bytes = clip.pixels.size() * sizeof(PIXEL_RGBA);
    const bool whole = in && std::fread(clip.pixels.data(), 1, bytes, in) == bytes;
    if (in) std::fclose(in);
    if (!whole) return fail_at(line, "cannot read " + std::to_string(bytes) + " bytes of " + file);
    (*clips)[name] = std::move(clip);
    return true;
}

// "nan" and "inf" are spelt out: not every C library's strtod reads them.
bool read_value(const std::string& word, double* value) {
    if (word == "nan" || word == "inf" || word == "-inf") {
        *value = word == "nan" ? std::nan("") : word == "inf" ? HUGE_VAL : -HUGE_VAL;
        return true;
    }
    char* end;
    *value = std::strtod(word.c_str(), &end);
    return !word.empty() && *end == 0;
}

bool read_values(std::istringstream& words, int line, const ITEMS& items, VALUES* values) {
    std::string word;
    for (size_t i = 0; i < items.tracks.size(); ++i) {
        double value;
        if (!(words >> word) || !read_value(word, &value))
            return fail_at(line, "a slider value expected");
        values->tracks.push_back(value);
    }
    for (size_t i = 0; i < items.checks.size(); ++i) {
        int value;
        if (!(words >> value) || (value != 0 && value != 1))
            return fail_at(line, "a check value 0 or 1 expected");
        values->checks.push_back(value);
    }
    return !(words >> word) || fail_at(line, "more values than the filter has items");
}

bool read_call(std::istringstream& words, int line, const std::map<std::string, CLIP>& clips,
               CALL* call) {
    std::string clip, word;
    if (!(words >> call->object_id >> call->effect_id >> call->frame >> clip) || call->frame < 0)
        return fail_at(line, "call OBJECT EFFECT_ID FRAME CLIP expected");
    const auto found = clips.find(clip);
    if (found == clips.end()) return fail_at(line, "no clip " + clip);
    call->line = line;
    call->clip = &found->second;
    call->index = 0;
    call->num = 1;
    call->quiet = false;
    while (words >> word) {
        if (word == "part" && words >> call->index >> call->num) continue;
        if (word == "as" && words >> call->label) continue;
        return fail_at(line, "part INDEX NUM or as LABEL expected after the clip");
    }
    return true;
}

struct SCRIPT_READER {
    const ITEMS& items;
    std::map<std::string, CLIP>* clips;
    std::vector<STEP>* steps;
    bool together = false;
    int repeat_count = 0;     // inside a repeat: how many times
    size_t repeat_start = 0;  // its first step

    bool command(const std::string& name, std::istringstream& words, int line);
    bool end_repeat(int line);
};

bool SCRIPT_READER::command(const std::string& name, std::istringstream& words, int line) {
    STEP step;
    step.line = line;
    if (name == "clip") return read_clip(words, line, clips);
    if (name == "values") {
        if (together) return fail_at(line, "values inside together");
        step.kind = STEP::VALUES_STEP;
        if (!read_values(words, line, items, &step.values)) return false;
    } else if (name == "call") {
        CALL call;
        if (!read_call(words, line, *clips, &call)) return false;
        call.quiet = repeat_count > 0;
        if (!together || steps->empty() || !steps->back().together) {
            step.kind = STEP::CALLS;
            step.together = together;
            steps->push_back(step);
        }
        steps->back().calls.push_back(call);
        return true;
    } else if (name == "together" || name == "apart") {
        if (together == (name == "together")) return fail_at(line, "unmatched " + name);
        together = !together;
        if (!together) return true;
        step.kind = STEP::CALLS;
        step.together = true;
    } else if (name == "destroy") {
        step.kind = STEP::DESTROY;
        if (!(words >> step.effect_id)) return fail_at(line, "destroy EFFECT_ID expected");
    } else if (name == "same" || name == "differ") {
        step.kind = name == "same" ? STEP::SAME : STEP::DIFFER;
        if (!(words >> step.labels[0] >> step.labels[1]))
            return fail_at(line, "two labels expected");
    } else if (name == "memory") {
        std::string what;
        words >> what;
        step.kind = what == "mark" ? STEP::MEMORY_MARK : STEP::MEMORY_WITHIN;
        if (what != "mark" && (what != "within" || !(words >> step.mib)))
            return fail_at(line, "memory mark or memory within MIB expected");
    } else if (name == "repeat") {
        if (repeat_count || together || !(words >> repeat_count) || repeat_count <= 0)
            return fail_at(line, "repeat COUNT, outside together and other repeats, expected");
        repeat_start = steps->size();
        return true;
    } else if (name == "end") {
        return end_repeat(line);
    } else {
        return fail_at(line, "unknown command " + name);
    }
    steps->push_back(step);
    return true;
}

bool SCRIPT_READER::end_repeat(int line) {
    if (!repeat_count || together) return fail_at(line, "end without repeat");
    const std::vector<STEP> once(steps->begin() + long(repeat_start), steps->end());
    for (int i = 1; i < repeat_count; ++i)
        steps->insert(steps->end(), once.begin(), once.end());
    repeat_count = 0;
    return true;
}

bool read_script(const char* path, const ITEMS& items, std::map<std::string, CLIP>* clips,
                 std::vector<STEP>* steps) {
    if (std::strcmp(path, "-") == 0) return true;
    std::ifstream in(path);
    if (!in) return fail_at(0, std::string("cannot open ") + path);
    SCRIPT_READER reader = {items, clips, steps};
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        std::istringstream words(text.substr(0, text.find('#')));
        std::string command;
        if ((words >> command) && !reader.command(command, words, line)) return false;
    }
    if (reader.together) return fail_at(0, "together without apart");
    return !reader.repeat_count || fail_at(0, "repeat without end");
}

// ---- The host's services ------------------------------------------------------------

struct CALL_STATE {
    const CALL* call;
    std::vector<PIXEL_RGBA> input;
    std::vector<PIXEL_RGBA> image;  // the object's image, as set_image_data left it
    // On a host from beta48, the object in half floats, before and after;
    // `input` and `image` are then unused.
    bool hf64 = false;
    std::vector<PIXEL_HF64> hf64_input;
    std::vector<PIXEL_HF64> hf64_image;
    int resource_reads = 0;  // of the object in HF64
    int resource_writes = 0;
    bool asked_amiss = false;  // another resource, size or format, or a pitch too small
    int get_calls = 0;
    int set_calls = 0;
    bool set_before_get = false;
    int set_width = 0;
    int set_height = 0;
    int service_calls = 0;
    bool result = false;
    bool records_kept = false;
    bool items_kept = false;
};

// The call each thread is in, for the services, which are told nothing else.
thread_local CALL_STATE* current = nullptr;

// ---- Half floats, as the host from beta48 keeps the object

uint16_t half_of(float value) {
    const _Float16 half = _Float16(value);
    uint16_t bits;
    std::memcpy(&bits, &half, sizeof bits);
    return bits;
}

float float_of(uint16_t bits) {
    _Float16 half;
    std::memcpy(&half, &bits, sizeof half);
    return float(half);
}

// Alpha 0 or below: no visible colour.
bool transparent(const PIXEL_HF64& p) {
    return !(float_of(p.a) > 0);
}

std::vector<PIXEL_HF64> hf64_from_clip(const std::vector<PIXEL_RGBA>& frame) {
    std::vector<PIXEL_HF64> out;
    for (const PIXEL_RGBA& p : frame) {
        const float a = p.a / 255.0f;
        const auto colour = [&](uint8_t c) { return half_of(1.5f * c / 255.0f * a); };
        out.push_back({colour(p.r), colour(p.g), colour(p.b), half_of(a)});
    }
    return out;
}

uint8_t code_of(float value) {
    return uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

PIXEL_RGBA rgba_of(const PIXEL_HF64& p) {
    if (transparent(p)) return {0, 0, 0, 0};
    const float a = float_of(p.a);
    return {code_of(float_of(p.r) / a), code_of(float_of(p.g) / a), code_of(float_of(p.b) / a),
            code_of(a)};
}

PIXEL_HF64 hf64_of(const PIXEL_RGBA& p) {
    const float a = p.a / 255.0f;
    return {half_of(p.r / 255.0f * a), half_of(p.g / 255.0f * a), half_of(p.b / 255.0f * a),
            half_of(a)};
}

uint16_t pa64_of(uint16_t half) {
    return uint16_t(std::lround(std::clamp(float_of(half), 0.0f, 1.0f) * 65535.0f));
}

uint16_t half_of_pa64(uint16_t value) {
    return half_of(value / 65535.0f);
}

void get_image_data(PIXEL_RGBA* buffer) {
    ++current->get_calls;
    if (current->hf64) {
        for (size_t i = 0; i < current->hf64_image.size(); ++i)
            buffer[i] = rgba_of(current->hf64_image[i]);
        return;
    }
    std::memcpy(buffer, current->image.data(), current->image.size() * sizeof(PIXEL_RGBA));
}

void set_image_data(const PIXEL_RGBA* buffer, int width, int height) {
    if (current->get_calls == 0) current->set_before_get = true;
    ++current->set_calls;
    current->set_width = width;
    current->set_height = height;
    if (current->hf64) {
        if (buffer && size_t(width) * size_t(height) == current->hf64_image.size())
            for (size_t i = 0; i < current->hf64_image.size(); ++i)
                current->hf64_image[i] = hf64_of(buffer[i]);
        return;
    }
    if (buffer && size_t(width) * size_t(height) == current->image.size())
        std::memcpy(current->image.data(), buffer, current->image.size() * sizeof(PIXEL_RGBA));
}

bool names_the_object(const char16_t* name) {
    return !name || same_text(name, u"object");
}

// Whether a read or write of the object asks as it must: the object's name
// and size, a format the host has, a pitch of a whole row at least.
bool asks_for_the_object(const char16_t* name, const void* buffer, int width, int height, int pitch,
                         int32_t format) {
    const CLIP& clip = *current->call->clip;
    const bool right = names_the_object(name) && buffer &&
                       (format == FORMAT_HF64 || format == FORMAT_PA64) && width == clip.width &&
                       height == clip.height && int64_t(pitch) >= int64_t(width) * 8;
    if (!right) current->asked_amiss = true;
    return right;
}

bool get_image_resource_size(const char16_t* name, int* width, int* height) {
    if (!names_the_object(name)) return false;
    *width = current->call->clip->width;
    *height = current->call->clip->height;
    return true;
}

bool get_image_resource_data(const char16_t* name, void* buffer, int width, int height, int pitch,
                             int32_t format) {
    if (format == FORMAT_HF64) ++current->resource_reads;
    if (!asks_for_the_object(name, buffer, width, height, pitch, format)) return false;
    // Every row whole, pitch bytes, what lies past the pixels as filler.
    std::vector<unsigned char> row(size_t(pitch), 0xA5);
    for (int y = 0; y < height; ++y) {
        const PIXEL_HF64* from = current->hf64_image.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            PIXEL_HF64 p = from[x];
            if (format == FORMAT_PA64) p = {pa64_of(p.r), pa64_of(p.g), pa64_of(p.b), pa64_of(p.a)};
            std::memcpy(row.data() + size_t(x) * 8, &p, 8);
        }
        std::memcpy(static_cast<unsigned char*>(buffer) + size_t(y) * size_t(pitch), row.data(),
                    row.size());
    }
    return true;
}

bool set_image_resource_data(const char16_t* name, const void* buffer, int width, int height,
                             int pitch, int32_t format) {
    if (format == FORMAT_HF64) ++current->resource_writes;
    if (!asks_for_the_object(name, buffer, width, height, pitch, format)) return false;
    std::vector<unsigned char> row(static_cast<size_t>(pitch));
    for (int y = 0; y < height; ++y) {
        std::memcpy(row.data(),
                    static_cast<const unsigned char*>(buffer) + size_t(y) * size_t(pitch),
                    row.size());
        PIXEL_HF64* to = current->hf64_image.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            PIXEL_HF64 p;
            std::memcpy(&p, row.data() + size_t(x) * 8, 8);
            if (format == FORMAT_PA64)
                p = {half_of_pa64(p.r), half_of_pa64(p.g), half_of_pa64(p.b), half_of_pa64(p.a)};
            to[x] = p;
        }
    }
    return true;
}

void unexpected_service() {
    ++current->service_calls;
}

// ---- The host -----------------------------------------------------------------------

// The host as the module meets it: its release, the table, and with user
// data what func_create returned for each live instance.
struct HOST {
    const HOST_RELEASE* release;
    const TABLE* table;
    ITEMS items;
    std::mutex lock;  // guards userdata
    std::map<int64_t, void*> userdata;

    bool user_data() const { return (table->flag & TABLE_FLAG_USER_DATA) != 0; }

    // The instance's user data, made by func_create when it is new.
    void* userdata_of(int64_t effect_id) {
        if (!user_data()) return nullptr;
        std::lock_guard<std::mutex> guard(lock);
        const auto found = userdata.find(effect_id);
        if (found != userdata.end()) return found->second;
        return userdata[effect_id] = table->func_create(effect_id);
    }

    void destroy(int64_t effect_id) {
        if (!user_data()) return;
        std::lock_guard<std::mutex> guard(lock);
        const auto found = userdata.find(effect_id);
        if (found == userdata.end()) return;
        table->func_destroy(effect_id, found->second);
        userdata.erase(found);
    }

    // Every instance still there; called after UninitializePlugin, which the
    // host does not promise to call last.
    void destroy_all() {
        while (!userdata.empty())
            destroy(userdata.begin()->first);
    }
};

// ---- Running the calls ----------------------------------------------------------------

template <class RECORD>
bool same_bytes(const RECORD& a, const RECORD& b) {
    return std::memcmp(&a, &b, sizeof(RECORD)) == 0;
}

OBJECT_INFO object_of(const CALL& call) {
    OBJECT_INFO object;
    std::memset(&object, 0xA5, sizeof object);  // what the filter must not read or write
    object.id = call.object_id;
    object.frame = call.frame;
    object.frame_total = std::max(call.frame + 1, call.clip->frames);
    object.time = call.frame / 25.0;
    object.time_total = object.frame_total / 25.0;
    object.width = call.clip->width;
    object.height = call.clip->height;
    object.effect_id = call.effect_id;
    object.flag = 0;
    object.layer = 1;
    object.index = call.index;
    object.num = call.num;
    object.frame_s = 100;
    object.frame_e = object.frame_s + object.frame_total - 1;
    object.effect_layer = 1;
    object.origin_frame = 0;
    return object;
}

std::vector<PIXEL_RGBA> clip_frame(const CALL& call) {
    const CLIP& clip = *call.clip;
    const size_t n = size_t(clip.width) * clip.height;
    const auto first = clip.pixels.begin() + long(n * size_t(call.frame % clip.frames));
    return std::vector<PIXEL_RGBA>(first, first + long(n));
}

// The values the host wrote, as they are now in the module's items.
VALUES values_now(const ITEMS& items) {
    VALUES values;
    for (const TRACK_ITEM* track : items.tracks)
        values.tracks.push_back(track->value);
    for (const CHECK_ITEM* check : items.checks) {
        uint8_t value;
        std::memcpy(&value, &check->value, 1);
        values.checks.push_back(value);
    }
    return values;
}

bool same_values(const VALUES& a, const VALUES& b) {
    if (a.checks != b.checks || a.tracks.size() != b.tracks.size()) return false;
    for (size_t i = 0; i < a.tracks.size(); ++i)
        if (std::memcmp(&a.tracks[i], &b.tracks[i], sizeof(double)) != 0) return false;
    return true;
}

void write_values(const ITEMS& items, const VALUES& values) {
    for (size_t i = 0; i < items.tracks.size(); ++i)
        items.tracks[i]->value = values.tracks[i];
    for (size_t i = 0; i < items.checks.size(); ++i)
        items.checks[i]->value = values.checks[i] != 0;
}

void run_call(HOST* host, CALL_STATE* state) {
    const SCENE_INFO scene = {1920, 1080, 25, 1, 48000};
    const OBJECT_INFO object_content = object_of(*state->call);
    const GUARDED_RECORD object(&object_content, size_t(host->release->object_bytes));
    PROC_VIDEO video_content;
    std::memset(&video_content, 0xA5, sizeof video_content);
    video_content.scene = &scene;
    video_content.object = static_cast<const OBJECT_INFO*>(object.get());
    video_content.get_image_data = get_image_data;
    video_content.set_image_data = set_image_data;
    for (SERVICE& service : video_content.later_services)
        service = unexpected_service;
    state->hf64 = host->release->version >= HOST_BETA48;
    if (state->hf64) {
        SERVICE* slots = video_content.later_services;
        slots[RESOURCE_SIZE_SLOT] = reinterpret_cast<SERVICE>(get_image_resource_size);
        slots[RESOURCE_READ_SLOT] = reinterpret_cast<SERVICE>(get_image_resource_data);
        slots[RESOURCE_WRITE_SLOT] = reinterpret_cast<SERVICE>(set_image_resource_data);
    }
    void* userdata = host->userdata_of(state->call->effect_id);
    std::memcpy(&video_content.later_services[USERDATA_SLOT], &userdata, sizeof userdata);
    const GUARDED_RECORD video(&video_content, size_t(host->release->video_bytes));
    const SCENE_INFO scene_before = scene;
    const VALUES values_before = values_now(host->items);

    if (state->hf64) {
        state->hf64_input = hf64_from_clip(clip_frame(*state->call));
        state->hf64_image = state->hf64_input;
    } else {
        state->input = clip_frame(*state->call);
        state->image = state->input;
    }
    current = state;
    state->result = host->table->func_proc_video(static_cast<PROC_VIDEO*>(video.get()));
    current = nullptr;
    state->records_kept = same_bytes(scene, scene_before) && object.holds(&object_content) &&
                          video.holds(&video_content);
    state->items_kept = same_values(values_now(host->items), values_before);
}

// One thread per effect instance, started together.
void run_together(HOST* host, std::vector<CALL_STATE>* states) {
    std::map<int64_t, std::vector<CALL_STATE*>> by_instance;
    for (CALL_STATE& state : *states)
        by_instance[state.call->effect_id].push_back(&state);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (auto& [effect_id, calls] : by_instance) {
        threads.emplace_back([host, &go, own = calls] {
            while (!go.load())
                std::this_thread::yield();
            for (CALL_STATE* state : own)
                run_call(host, state);
        });
    }
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();
}

struct VERDICT {
    bool alpha_kept;
    bool transparent_kept;
    long changed;
    uint32_t hash;
};

void hash_bytes(const void* data, size_t bytes, uint32_t* hash) {
    for (size_t i = 0; i < bytes; ++i)
        *hash = (*hash ^ static_cast<const unsigned char*>(data)[i]) * 16777619u;
}

VERDICT judge_hf64(const CALL_STATE& state) {
    VERDICT v = {true, true, 0, 2166136261u};
    for (size_t i = 0; i < state.hf64_image.size(); ++i) {
        const PIXEL_HF64 in = state.hf64_input[i], out = state.hf64_image[i];
        if (in.a != out.a) v.alpha_kept = false;
        if (transparent(in) && !same_bytes(in, out)) v.transparent_kept = false;
        if (!same_bytes(in, out)) ++v.changed;
        hash_bytes(&out, sizeof out, &v.hash);
    }
    return v;
}

VERDICT judge(const CALL_STATE& state) {
    if (state.hf64) return judge_hf64(state);
    VERDICT v = {true, true, 0, 2166136261u};
    for (size_t i = 0; i < state.image.size(); ++i) {
        const PIXEL_RGBA in = state.input[i], out = state.image[i];
        if (in.a != out.a) v.alpha_kept = false;
        if (in.a == 0 && !same_bytes(in, out)) v.transparent_kept = false;
        if (!same_bytes(in, out)) ++v.changed;
        for (const uint8_t byte : {out.r, out.g, out.b, out.a})
            v.hash = (v.hash ^ byte) * 16777619u;
    }
    return v;
}

// The object fetched and set once, by the half-float services on a host
// from beta48 and by the 8-bit ones before.
bool image_services_ok(const CALL_STATE& s) {
    if (s.hf64)
        return s.resource_reads == 1 && s.resource_writes == 1 && !s.asked_amiss &&
               s.get_calls == 0 && s.set_calls == 0;
    return s.get_calls == 1 && s.set_calls == 1 && !s.set_before_get &&
           s.set_width == s.call->clip->width && s.set_height == s.call->clip->height;
}

bool call_ok(const CALL_STATE& s, const VERDICT& v) {
    return s.result && image_services_ok(s) && s.service_calls == 0 && s.records_kept &&
           s.items_kept && v.alpha_kept && v.transparent_kept;
}

void write_result(FILE* out, const CALL_STATE& s, const VERDICT& v) {
    const CALL& c = *s.call;
    std::fprintf(out,
                 "line %d object %" PRId64 " instance %" PRId64
                 " part %d of %d frame %d size %dx%d result %d "
                 "get %d set %d%s (%dx%d) hf64 read %d write %d%s services %d records %s "
                 "items %s alpha %s transparent %s changed %ld hash %08" PRIX32 "\n",
                 c.line, c.object_id, c.effect_id, int(c.index), int(c.num), int(c.frame),
                 c.clip->width, c.clip->height, int(s.result), s.get_calls, s.set_calls,
                 s.set_before_get ? " before get" : "", s.set_width, s.set_height, s.resource_reads,
                 s.resource_writes, s.asked_amiss ? " asked amiss" : "", s.service_calls,
                 s.records_kept ? "kept" : "written", s.items_kept ? "kept" : "written",
                 v.alpha_kept ? "kept" : "changed", v.transparent_kept ? "kept" : "changed",
                 v.changed, v.hash);
}

// ---- The checks ---------------------------------------------------------------------

// The bytes the process holds: its commit charge (private bytes) on
// Windows, what the C library has handed out elsewhere.
double memory_mib() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return double(counters.PagefileUsage) / (1 << 20);
#else
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1 << 20);
#endif
}

struct FILES {
    FILE* results;
    FILE* pixels;
};

// The checks of the outputs and of the memory, as the script names them.
struct CHECKS {
    std::map<std::string, std::vector<unsigned char>> outputs;  // by label
    double mark_mib = 0;

    bool check(const STEP& step);
};

bool CHECKS::check(const STEP& step) {
    if (step.kind == STEP::MEMORY_MARK) {
        mark_mib = memory_mib();
        std::fprintf(stderr, "auf2_host_standin: line %d: memory %.1f MiB\n", step.line, mark_mib);
        return true;
    }
    if (step.kind == STEP::MEMORY_WITHIN) {
        const double now = memory_mib();
        std::fprintf(stderr, "auf2_host_standin: line %d: memory %.1f MiB, %.1f above the mark\n",
                     step.line, now, now - mark_mib);
        return now - mark_mib <= step.mib ||
               fail_at(step.line,
                       "the memory grew by more than " + std::to_string(step.mib) + " MiB");
    }
    const auto a = outputs.find(step.labels[0]), b = outputs.find(step.labels[1]);
    if (a == outputs.end() || b == outputs.end()) return fail_at(step.line, "no such label");
    const bool same = a->second == b->second;
    if (same == (step.kind == STEP::SAME)) return true;
    return fail_at(step.line, step.labels[0] + (same ? " and " : " differs from ") +
                                  step.labels[1] + (same ? " are the same" : ""));
}

// The object after the call, as bytes.
std::vector<unsigned char> output_bytes(const CALL_STATE& state) {
    const auto* first = state.hf64 ? reinterpret_cast<const unsigned char*>(state.hf64_image.data())
                                   : reinterpret_cast<const unsigned char*>(state.image.data());
    const size_t bytes = state.hf64 ? state.hf64_image.size() * sizeof(PIXEL_HF64)
                                    : state.image.size() * sizeof(PIXEL_RGBA);
    return std::vector<unsigned char>(first, first + bytes);
}

// Runs the calls of one step and records them; returns the number of faulty
// calls.
int run_calls(HOST* host, const STEP& step, const FILES& files, CHECKS* checks) {
    std::vector<CALL_STATE> states(step.calls.size());
    for (size_t i = 0; i < states.size(); ++i)
        states[i].call = &step.calls[i];
    if (step.together) {
        run_together(host, &states);
    } else {
        for (CALL_STATE& state : states)
            run_call(host, &state);
    }
    int faults = 0;
    for (const CALL_STATE& state : states) {
        const VERDICT verdict = judge(state);
        write_result(files.results, state, verdict);
        if (!state.call->quiet && state.hf64)
            std::fwrite(state.hf64_image.data(), sizeof(PIXEL_HF64), state.hf64_image.size(),
                        files.pixels);
        else if (!state.call->quiet)
            std::fwrite(state.image.data(), sizeof(PIXEL_RGBA), state.image.size(), files.pixels);
        if (!state.call->label.empty()) checks->outputs[state.call->label] = output_bytes(state);
        if (!call_ok(state, verdict)) {
            std::fprintf(stderr, "auf2_host_standin: faulty call:\n");
            write_result(stderr, state, verdict);
            ++faults;
        }
    }
    return faults;
}

// Runs every step; returns the number of faulty calls and failed checks.
int replay(HOST* host, const std::vector<STEP>& steps, const FILES& files) {
    int faults = 0;
    CHECKS checks;
    for (const STEP& step : steps) {
        switch (step.kind) {
            case STEP::VALUES_STEP:
                write_values(host->items, step.values);
                break;
            case STEP::CALLS:
                faults += run_calls(host, step, files, &checks);
                break;
            case STEP::DESTROY:
                host->destroy(step.effect_id);
                break;
            default:
                faults += checks.check(step) ? 0 : 1;
        }
    }
    return faults;
}

FILE* open_or_complain(const char* path, const char* mode) {
    FILE* f = std::fopen(path, mode);
    if (!f) std::fprintf(stderr, "auf2_host_standin: cannot open %s\n", path);
    return f;
}

// How the host starts: its version, and whether it asks for the table before
// it calls InitializePlugin. From AUF2_STANDIN_HOST, "VERSION" or
// "VERSION table-first"; v2.1.5, table last, when it is not set.
struct START {
    uint32_t version = HOST_RELEASES[std::size(HOST_RELEASES) - 1].version;
    bool table_first = false;
};

bool read_start(const char* text, START* start) {
    if (!text) return true;
    std::istringstream words(text);
    std::string order;
    if (!(words >> start->version) || !host_release(start->version)) return false;
    if (words >> order) start->table_first = order == "table-first";
    return !order.empty() == start->table_first;
}

// The table, asked for before or after InitializePlugin as `start` says.
const TABLE* start_module(const MODULE& module, const START& start) {
    const TABLE* table = start.table_first ? module.get_table() : nullptr;
    if (module.initialize && !module.initialize(start.version)) {
        std::fprintf(stderr, "auf2_host_standin: InitializePlugin refused\n");
        return nullptr;
    }
    return table ? table : module.get_table();
}

}  // namespace

int main(int argc, char** argv) {
    START start;
    if (argc != 6 || !read_start(std::getenv("AUF2_STANDIN_HOST"), &start)) {
        std::fprintf(stderr,
                     "usage: auf2_host_standin MODULE SCRIPT TABLE RESULTS PIXELS, as the host "
                     "AUF2_STANDIN_HOST=\"VERSION [table-first]\" names\n");
        return 2;
    }
    char** paths = argv + 1;
    MODULE module;
    std::string why;
    if (!load_module(paths[0], &module, &why)) {
        std::fprintf(stderr, "auf2_host_standin: cannot load %s: %s\n", paths[0], why.c_str());
        return 2;
    }
    const TABLE* table = start_module(module, start);
    FILE* table_out = open_or_complain(paths[2], "wb");
    if (!table || !table_out) return 2;
    dump_table(table_out, *table, module);
    std::fprintf(table_out, "same address on every call %s\n",
                 module.get_table() == table ? "yes" : "no");
    std::fclose(table_out);
    if (!table->func_proc_video) {
        std::fprintf(stderr, "auf2_host_standin: the table has no func_proc_video\n");
        return 2;
    }

    HOST host = {host_release(start.version), table, find_items(*table), {}, {}};
    std::map<std::string, CLIP> clips;
    std::vector<STEP> steps;
    if (!read_script(paths[1], host.items, &clips, &steps)) return 2;
    const FILES files = {open_or_complain(paths[3], "wb"), open_or_complain(paths[4], "wb")};
    if (!files.results || !files.pixels) return 2;
    int faults = replay(&host, steps, files);
    const char* unload = std::getenv("AUF2_STANDIN_UNLOAD");
    if (unload && std::strcmp(unload, "without-uninitialize") == 0) {
        host.destroy_all();
        unload_module(module);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < until) {
        }
        std::fprintf(files.results, "unloaded without UninitializePlugin; still loaded %s\n",
                     still_loaded(module) ? "yes" : "no");
        if (!load_module(paths[0], &module, &why) || !(table = start_module(module, start))) {
            std::fprintf(stderr, "auf2_host_standin: cannot load %s again: %s\n", paths[0],
                         why.c_str());
            return 2;
        }
        host.table = table;
        host.items = find_items(*table);
        faults += replay(&host, steps, files);
    }
    if (module.uninitialize) module.uninitialize();
    host.destroy_all();
    unload_module(module);
    std::fprintf(files.results, "unloaded\n");
    std::fclose(files.results);
    std::fclose(files.pixels);
    if (faults) std::fprintf(stderr, "auf2_host_standin: %d faults\n", faults);
    return faults ? 1 : 0;
}
