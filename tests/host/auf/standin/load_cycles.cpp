// Loads the module, filters one large frame with the time axis on and frees
// the module again, several times over, as a user does who switches the
// plug-in off and on. Each cycle must succeed: the module gives back its
// history when it is freed.
//
//   load_cycles MODULE WIDTH HEIGHT CYCLES
//   load_cycles MODULE probe    (prints the largest frames a call manages)
//
// The probe is for people, not a test: it prints the largest 16:9 frame
// filtered in a fresh process, and after a 4K and an 8K frame.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "standin_records.h"

using namespace standin;

namespace {

int get_frame(void*) {
    return 0;
}

struct MODULE {
    HMODULE handle;
    FILTER_DLL* table;
};

MODULE load(const char* path) {
    HMODULE handle = LoadLibraryA(path);
    if (!handle) return {nullptr, nullptr};
    auto get_table = reinterpret_cast<GET_FILTER_TABLE>(
        reinterpret_cast<void (*)(void)>(GetProcAddress(handle, "GetFilterTable")));
    return {handle, get_table ? get_table() : nullptr};
}

// The host's image area: like the host, the stand-in takes it once, before
// the module is loaded, at the largest size it will use.
struct IMAGE_AREA {
    PIXEL_YC* pixels;
    size_t capacity;
};

IMAGE_AREA take_image_area(size_t n) {
    return {static_cast<PIXEL_YC*>(std::malloc(n * sizeof(PIXEL_YC))), n};
}

// One call on a frame of w x h pixels of a smooth gradient; false when the
// module reports a failure.
bool filter_frame(const FILTER_DLL& table, const IMAGE_AREA& area, int w, int h) {
    const size_t n = size_t(w) * size_t(h);
    PIXEL_YC* image = area.pixels;
    for (size_t i = 0; i < n; ++i)
        image[i] = {int16_t(i % 4096), int16_t(i % 512 - 256), int16_t(i % 256 - 128)};
    std::vector<int> track(table.track_default, table.track_default + table.track_n);
    std::vector<int> check(table.check_default, table.check_default + table.check_n);
    check[0] = 1;
    EXFUNC exfunc = {};
    exfunc.get_frame = get_frame;
    FILTER filter = table;
    filter.track = track.data();
    filter.check = check.data();
    filter.exfunc = &exfunc;
    FILTER_PROC_INFO info = {};
    info.ycp_edit = image;
    info.w = info.max_w = w;
    info.h = info.max_h = h;
    return table.func_proc(&filter, &info) != 0;
}

// Whether a module loaded afresh, after a first frame of `first_w` x
// `first_h` (none when 0), filters a w x h frame; the module is freed again.
bool manages(const char* path, int first_w, int first_h, int w, int h) {
    const IMAGE_AREA area =
        take_image_area(std::max(size_t(first_w) * size_t(first_h), size_t(w) * size_t(h)));
    if (!area.pixels) return false;
    const MODULE m = load(path);
    const bool done = m.table && (first_w == 0 || filter_frame(*m.table, area, first_w, first_h)) &&
                      filter_frame(*m.table, area, w, h);
    if (m.handle) FreeLibrary(m.handle);
    std::free(area.pixels);
    return done;
}

int probe(const char* path) {
    const struct {
        const char* after;
        int w, h;
    } starts[] = {{"in a fresh process", 0, 0},
                  {"after a 4K frame", 3840, 2160},
                  {"after an 8K frame", 7680, 4320}};
    for (const auto& start : starts) {
        // The largest 16:9 frame, in steps of 16 x 9 pixels.
        int low = 0, high = 2048;
        while (high - low > 1) {
            const int k = (low + high) / 2;
            (manages(path, start.w, start.h, 16 * k, 9 * k) ? low : high) = k;
        }
        std::printf("%s: %dx%d\n", start.after, 16 * low, 9 * low);
    }
    std::printf("8000x8000 after an 8K frame: %s\n",
                manages(path, 7680, 4320, 8000, 8000) ? "filtered" : "failed");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[2], "probe") == 0) return probe(argv[1]);
    if (argc != 5) {
        std::fprintf(stderr, "usage: load_cycles MODULE WIDTH HEIGHT CYCLES | MODULE probe\n");
        return 2;
    }
    const int w = std::atoi(argv[2]), h = std::atoi(argv[3]), cycles = std::atoi(argv[4]);
    const IMAGE_AREA area = take_image_area(size_t(w) * size_t(h));
    if (!area.pixels) {
        std::fprintf(stderr, "load_cycles: no room for a %dx%d image area\n", w, h);
        return 2;
    }
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const MODULE m = load(argv[1]);
        if (!m.table) {
            std::fprintf(stderr, "load_cycles: cannot load %s\n", argv[1]);
            return 2;
        }
        if (!filter_frame(*m.table, area, w, h)) {
            std::fprintf(stderr, "load_cycles: cycle %d: the %dx%d frame failed\n", cycle, w, h);
            return 1;
        }
        FreeLibrary(m.handle);
    }
    std::printf("%d cycles of a %dx%d frame\n", cycles, w, h);
    return 0;
}
