// A stand-in for the successor host: it loads the filter module as the host
// does, reads the registration table and its setting items, and replays a
// script of video calls on RGBA clips.
//
//   auf2_host_standin MODULE SCRIPT TABLE RESULTS PIXELS
//
// MODULE is the plug-in to load; "-" is this program itself, with the filter
// linked in (the native build). SCRIPT is "-" for no calls at all. TABLE gets
// a dump of the table and its items, RESULTS one line per call, PIXELS the
// object's image after every call. The exit status is 0 only when every call
// succeeded and the filter kept to its side: the image fetched once and set
// once at the object's size, no other service called, the records and the
// items left as the host wrote them, alpha unchanged, and the pixels whose
// alpha is 0 unchanged to the byte.
//
// Script lines (# starts a comment):
//   clip NAME WIDTH HEIGHT FILE FRAMES   raw RGBA frames, one after another
//   values LUMA CB CR RATIO CHECK        what the host writes into the items
//   call OBJECT EFFECT FRAME CLIP        the object's effect instance filters its
//                                        frame FRAME, showing the clip's frame
//                                        FRAME mod FRAMES
//   together ... apart                   the calls between run at once, one
//                                        thread per effect instance, each
//                                        thread its own calls in order

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "standin_module.h"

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
    std::fprintf(out, "func_create %s\n", set_or_null(t.func_create));
    std::fprintf(out, "func_destroy %s\n", set_or_null(t.func_destroy));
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
    const CLIP* clip;
};

struct VALUES {
    std::vector<double> tracks;
    std::vector<int> checks;
};

// A step of the script: new values for the items, or calls, one after
// another or all at once.
struct STEP {
    bool sets_values;
    VALUES values;
    bool together;
    std::vector<CALL> calls;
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
    std::string clip;
    if (!(words >> call->object_id >> call->effect_id >> call->frame >> clip) || call->frame < 0)
        return fail_at(line, "call OBJECT EFFECT FRAME CLIP expected");
    const auto found = clips.find(clip);
    if (found == clips.end()) return fail_at(line, "no clip " + clip);
    call->line = line;
    call->clip = &found->second;
    return true;
}

bool read_script(const char* path, const ITEMS& items, std::map<std::string, CLIP>* clips,
                 std::vector<STEP>* steps) {
    if (std::strcmp(path, "-") == 0) return true;
    std::ifstream in(path);
    if (!in) return fail_at(0, std::string("cannot open ") + path);
    bool together = false;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        std::istringstream words(text.substr(0, text.find('#')));
        std::string command;
        if (!(words >> command)) continue;
        if (command == "clip") {
            if (!read_clip(words, line, clips)) return false;
        } else if (command == "values") {
            if (together) return fail_at(line, "values inside together");
            STEP step = {true, {}, false, {}};
            if (!read_values(words, line, items, &step.values)) return false;
            steps->push_back(step);
        } else if (command == "call") {
            CALL call;
            if (!read_call(words, line, *clips, &call)) return false;
            if (!together || steps->empty() || !steps->back().together)
                steps->push_back({false, {}, together, {}});
            steps->back().calls.push_back(call);
        } else if (command == "together" || command == "apart") {
            if (together == (command == "together")) return fail_at(line, "unmatched " + command);
            together = !together;
            if (together) steps->push_back({false, {}, true, {}});
        } else {
            return fail_at(line, "unknown command " + command);
        }
    }
    return !together || fail_at(0, "together without apart");
}

// ---- The host's services ------------------------------------------------------------

struct CALL_STATE {
    const CALL* call;
    std::vector<PIXEL_RGBA> input;
    std::vector<PIXEL_RGBA> image;  // the object's image, as set_image_data left it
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

void get_image_data(PIXEL_RGBA* buffer) {
    ++current->get_calls;
    std::memcpy(buffer, current->image.data(), current->image.size() * sizeof(PIXEL_RGBA));
}

void set_image_data(const PIXEL_RGBA* buffer, int width, int height) {
    if (current->get_calls == 0) current->set_before_get = true;
    ++current->set_calls;
    current->set_width = width;
    current->set_height = height;
    if (buffer && size_t(width) * size_t(height) == current->image.size())
        std::memcpy(current->image.data(), buffer, current->image.size() * sizeof(PIXEL_RGBA));
}

void unexpected_service() {
    ++current->service_calls;
}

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

void run_call(const TABLE& table, const ITEMS& items, CALL_STATE* state) {
    const SCENE_INFO scene = {1920, 1080, 25, 1, 48000};
    const OBJECT_INFO object = object_of(*state->call);
    PROC_VIDEO video;
    video.scene = &scene;
    video.object = &object;
    video.get_image_data = get_image_data;
    video.set_image_data = set_image_data;
    for (SERVICE& service : video.later_services)
        service = unexpected_service;
    const SCENE_INFO scene_before = scene;
    const OBJECT_INFO object_before = object;
    const PROC_VIDEO video_before = video;
    const VALUES values_before = values_now(items);

    state->input = clip_frame(*state->call);
    state->image = state->input;
    current = state;
    state->result = table.func_proc_video(&video);
    current = nullptr;
    state->records_kept = same_bytes(scene, scene_before) && same_bytes(object, object_before) &&
                          same_bytes(video, video_before);
    state->items_kept = same_values(values_now(items), values_before);
}

// One thread per effect instance, started together.
void run_together(const TABLE& table, const ITEMS& items, std::vector<CALL_STATE>* states) {
    std::map<int64_t, std::vector<CALL_STATE*>> by_effect;
    for (CALL_STATE& state : *states)
        by_effect[state.call->effect_id].push_back(&state);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (auto& [effect, calls] : by_effect) {
        threads.emplace_back([&table, &items, &go, own = calls] {
            while (!go.load())
                std::this_thread::yield();
            for (CALL_STATE* state : own)
                run_call(table, items, state);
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

VERDICT judge(const CALL_STATE& state) {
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

bool call_ok(const CALL_STATE& s, const VERDICT& v) {
    return s.result && s.get_calls == 1 && s.set_calls == 1 && !s.set_before_get &&
           s.set_width == s.call->clip->width && s.set_height == s.call->clip->height &&
           s.service_calls == 0 && s.records_kept && s.items_kept && v.alpha_kept &&
           v.transparent_kept;
}

void write_result(FILE* out, const CALL_STATE& s, const VERDICT& v) {
    const CALL& c = *s.call;
    std::fprintf(out,
                 "line %d object %" PRId64 " effect %" PRId64
                 " frame %d size %dx%d result %d "
                 "get %d set %d%s (%dx%d) services %d records %s items %s alpha %s "
                 "transparent %s changed %ld hash %08" PRIX32 "\n",
                 c.line, c.object_id, c.effect_id, int(c.frame), c.clip->width, c.clip->height,
                 int(s.result), s.get_calls, s.set_calls, s.set_before_get ? " before get" : "",
                 s.set_width, s.set_height, s.service_calls, s.records_kept ? "kept" : "written",
                 s.items_kept ? "kept" : "written", v.alpha_kept ? "kept" : "changed",
                 v.transparent_kept ? "kept" : "changed", v.changed, v.hash);
}

struct FILES {
    FILE* results;
    FILE* pixels;
};

// Runs every step; returns the number of faulty calls.
int replay(const TABLE& table, const ITEMS& items, const std::vector<STEP>& steps,
           const FILES& files) {
    int faults = 0;
    for (const STEP& step : steps) {
        if (step.sets_values) {
            write_values(items, step.values);
            continue;
        }
        std::vector<CALL_STATE> states(step.calls.size());
        for (size_t i = 0; i < states.size(); ++i)
            states[i].call = &step.calls[i];
        if (step.together) {
            run_together(table, items, &states);
        } else {
            for (CALL_STATE& state : states)
                run_call(table, items, &state);
        }
        for (const CALL_STATE& state : states) {
            const VERDICT verdict = judge(state);
            write_result(files.results, state, verdict);
            std::fwrite(state.image.data(), sizeof(PIXEL_RGBA), state.image.size(), files.pixels);
            if (!call_ok(state, verdict) && faults++ == 0) {
                std::fprintf(stderr, "auf2_host_standin: first faulty call:\n");
                write_result(stderr, state, verdict);
            }
        }
    }
    return faults;
}

FILE* open_or_complain(const char* path, const char* mode) {
    FILE* f = std::fopen(path, mode);
    if (!f) std::fprintf(stderr, "auf2_host_standin: cannot open %s\n", path);
    return f;
}

// The host's version told to InitializePlugin.
constexpr uint32_t HOST_VERSION = 2000000;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: auf2_host_standin MODULE SCRIPT TABLE RESULTS PIXELS\n");
        return 2;
    }
    MODULE module;
    std::string why;
    if (!load_module(argv[1], &module, &why)) {
        std::fprintf(stderr, "auf2_host_standin: cannot load %s: %s\n", argv[1], why.c_str());
        return 2;
    }
    if (module.initialize && !module.initialize(HOST_VERSION)) {
        std::fprintf(stderr, "auf2_host_standin: InitializePlugin refused\n");
        return 2;
    }
    const TABLE* table = module.get_table();
    FILE* table_out = open_or_complain(argv[3], "wb");
    if (!table || !table_out) return 2;
    dump_table(table_out, *table, module);
    std::fprintf(table_out, "same address on every call %s\n",
                 module.get_table() == table ? "yes" : "no");
    std::fclose(table_out);
    if (!table->func_proc_video) {
        std::fprintf(stderr, "auf2_host_standin: the table has no func_proc_video\n");
        return 2;
    }

    const ITEMS items = find_items(*table);
    std::map<std::string, CLIP> clips;
    std::vector<STEP> steps;
    if (!read_script(argv[2], items, &clips, &steps)) return 2;
    const FILES files = {open_or_complain(argv[4], "wb"), open_or_complain(argv[5], "wb")};
    if (!files.results || !files.pixels) return 2;
    const int faults = replay(*table, items, steps, files);
    if (module.uninitialize) module.uninitialize();
    unload_module(module);
    std::fprintf(files.results, "unloaded\n");
    std::fclose(files.results);
    std::fclose(files.pixels);
    if (faults) std::fprintf(stderr, "auf2_host_standin: %d faulty calls\n", faults);
    return faults ? 1 : 0;
}
