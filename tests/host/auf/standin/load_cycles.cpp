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

// One call on a frame of w x h pixels of a smooth gradient; false when the
// image area cannot be had or the module reports a failure.
bool filter_frame(const FILTER_DLL& table, int w, int h) {
    const size_t n = size_t(w) * size_t(h);
    PIXEL_YC* image = static_cast<PIXEL_YC*>(std::malloc(n * sizeof(PIXEL_YC)));
    if (!image) return false;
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
    const bool done = table.func_proc(&filter, &info) != 0;
    std::free(image);
    return done;
}

// The largest 16:9 frame, in steps of 16 x 9 pixels, that one call manages.
int largest_width(const FILTER_DLL& table) {
    int low = 0, high = 16 * 2048;
    while (high - low > 16) {
        const int w = (low + high) / 2 / 16 * 16;
        if (filter_frame(table, w, w / 16 * 9)) {
            low = w;
        } else {
            high = w;
        }
    }
    return low;
}

int probe(const char* path) {
    const struct {
        const char* after;
        int w, h;
    } starts[] = {
        {"a fresh process", 0, 0}, {"a 4K frame", 3840, 2160}, {"an 8K frame", 7680, 4320}};
    for (const auto& start : starts) {
        const MODULE m = load(path);
        if (!m.table) return 2;
        if (start.w && !filter_frame(*m.table, start.w, start.h)) {
            std::printf("after %s: that frame itself failed\n", start.after);
        }
        const int w = largest_width(*m.table);
        std::printf("after %s: %dx%d\n", start.after, w, w / 16 * 9);
        FreeLibrary(m.handle);
    }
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
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const MODULE m = load(argv[1]);
        if (!m.table) {
            std::fprintf(stderr, "load_cycles: cannot load %s\n", argv[1]);
            return 2;
        }
        if (!filter_frame(*m.table, w, h)) {
            std::fprintf(stderr, "load_cycles: cycle %d: the %dx%d frame failed\n", cycle, w, h);
            return 1;
        }
        FreeLibrary(m.handle);
    }
    std::printf("%d cycles of a %dx%d frame\n", cycles, w, h);
    return 0;
}
