// A host stand-in: it loads the filter module as the host does, reads the
// registration table, builds a host-side FILTER from it and replays a file of
// processing calls.
//
//   host_standin MODULE SEQUENCE TABLE RESULTS PIXELS
//
// MODULE is the plug-in to load; "-" is this program itself, with the filter
// linked in (the native build). TABLE gets a dump of the registration table,
// RESULTS one line per call, PIXELS the image area after every call. The exit
// status is 0 only when every call reported success and the filter kept to its
// side: get_frame asked exactly once with the right handle, no service called
// but it and exec_multi_thread_func, nothing written but the pixels of the
// image area.
//
// VARNEL_STANDIN_THREADS in the environment is the thread count the user set
// in the host's system settings (1 when unset); at 0 exec_multi_thread_func
// fails, as a host's that cannot.

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sequence_file.h"
#include "standin_module.h"
#include "standin_threads.h"

using namespace standin;

namespace {

// ---- The host's services --------------------------------------------------

struct EDIT_STATE {
    int frame_told;  // what get_frame answers
    int get_frame_calls;
    bool wrong_handle;  // get_frame was given something other than editp
};
EDIT_STATE the_edit;

int get_frame(void* editp) {
    ++the_edit.get_frame_calls;
    if (editp != &the_edit) the_edit.wrong_handle = true;
    return the_edit.frame_told;
}

struct UNEXPECTED_CALLS {
    int count;
    int first_slot;  // position of the first service called in the table
};
UNEXPECTED_CALLS unexpected;

template <int SLOT>
int unexpected_service(void) {
    if (unexpected.count++ == 0) unexpected.first_slot = SLOT;
    return 0;
}

template <int... SLOTS>
constexpr std::array<SERVICE, sizeof...(SLOTS)> unexpected_services(
    std::integer_sequence<int, SLOTS...>) {
    return {&unexpected_service<SLOTS>...};
}

// Each slot's service records its own position in the table.
EXFUNC make_exfunc() {
    constexpr int slots = int(sizeof(EXFUNC) / sizeof(SERVICE));
    constexpr auto services = unexpected_services(std::make_integer_sequence<int, slots>{});
    EXFUNC exfunc;
    int slot = 0;
    for (SERVICE& s : exfunc.before_get_frame)
        s = services[size_t(slot++)];
    exfunc.get_frame = get_frame;
    ++slot;
    for (SERVICE& s : exfunc.before_threads)
        s = services[size_t(slot++)];
    exfunc.exec_multi_thread_func = exec_multi_thread_func;
    ++slot;
    for (SERVICE& s : exfunc.after_threads)
        s = services[size_t(slot++)];
    return exfunc;
}

int threads_from_environment() {
    const char* text = std::getenv("VARNEL_STANDIN_THREADS");
    return text ? std::atoi(text) : 1;
}

// ---- The registration table -------------------------------------------------

constexpr int LONGEST_TEXT = 256;
constexpr int MOST_CONTROLS = 32;

void dump_text(FILE* out, const char* field, const char* text) {
    std::fprintf(out, "%s", field);
    if (!text) {
        std::fprintf(out, " null\n");
        return;
    }
    for (int i = 0; i < LONGEST_TEXT && text[i]; ++i)
        std::fprintf(out, " %02X", unsigned(static_cast<unsigned char>(text[i])));
    std::fprintf(out, "\n");
}

void dump_pointer(FILE* out, const char* field, const void* pointer) {
    std::fprintf(out, "%s %s\n", field, pointer ? "set" : "null");
}

void dump_controls(FILE* out, const char* kind, int n, const char* const* names,
                   const int* defaults, const int* minimums, const int* maximums) {
    for (int i = 0; i < n && i < MOST_CONTROLS; ++i) {
        std::string field = std::string(kind) + " " + std::to_string(i) + " name";
        dump_text(out, field.c_str(), names ? names[i] : nullptr);
        if (defaults) std::fprintf(out, "%s %d default %d\n", kind, i, defaults[i]);
        if (minimums) std::fprintf(out, "%s %d minimum %d\n", kind, i, minimums[i]);
        if (maximums) std::fprintf(out, "%s %d maximum %d\n", kind, i, maximums[i]);
    }
}

// Every field, in the host's order, so that a field set by mistake shows too.
void dump_table(FILE* out, const FILTER_DLL& t) {
    std::fprintf(out, "flag %08X\nx %d\ny %d\n", unsigned(t.flag), t.x, t.y);
    dump_text(out, "name", t.name);
    std::fprintf(out, "track_n %d\n", t.track_n);
    dump_pointer(out, "track_name", t.track_name);
    dump_pointer(out, "track_default", t.track_default);
    dump_pointer(out, "track_s", t.track_s);
    dump_pointer(out, "track_e", t.track_e);
    dump_controls(out, "track", t.track_n, t.track_name, t.track_default, t.track_s, t.track_e);
    std::fprintf(out, "check_n %d\n", t.check_n);
    dump_pointer(out, "check_name", t.check_name);
    dump_pointer(out, "check_default", t.check_default);
    dump_controls(out, "check", t.check_n, t.check_name, t.check_default, nullptr, nullptr);
    dump_pointer(out, "func_proc", reinterpret_cast<const void*>(t.func_proc));
    dump_pointer(out, "func_init", t.func_init);
    dump_pointer(out, "func_exit", t.func_exit);
    dump_pointer(out, "func_update", t.func_update);
    dump_pointer(out, "func_WndProc", t.func_WndProc);
    dump_pointer(out, "track", t.track);
    dump_pointer(out, "check", t.check);
    dump_pointer(out, "ex_data_ptr", t.ex_data_ptr);
    std::fprintf(out, "ex_data_size %d\n", t.ex_data_size);
    dump_text(out, "information", t.information);
    dump_pointer(out, "func_save_start", t.func_save_start);
    dump_pointer(out, "func_save_end", t.func_save_end);
    dump_pointer(out, "exfunc", t.exfunc);
    dump_pointer(out, "hwnd", t.hwnd);
    dump_pointer(out, "dll_hinst", t.dll_hinst);
    dump_pointer(out, "ex_data_def", t.ex_data_def);
    dump_pointer(out, "func_is_saveframe", t.func_is_saveframe);
    dump_pointer(out, "func_project_load", t.func_project_load);
    dump_pointer(out, "func_project_save", t.func_project_save);
    dump_pointer(out, "func_modify_title", t.func_modify_title);
    dump_pointer(out, "dll_path", t.dll_path);
    std::fprintf(out, "reserve %d %d\n", t.reserve[0], t.reserve[1]);
}

// ---- The host's live record of the filter -----------------------------------

// What the host keeps of a loaded filter: its own copy of the table, with
// track and check values of its own, and its service table.
struct HOST_FILTER {
    FILTER record;
    std::vector<int> track;
    std::vector<int> check;
    EXFUNC exfunc;
};

void init_host_filter(const FILTER_DLL& table, HOST_FILTER* host) {
    host->record = table;
    host->track.assign(size_t(table.track_n), 0);
    host->check.assign(size_t(table.check_n), 0);
    for (int i = 0; i < table.track_n; ++i)
        host->track[size_t(i)] = table.track_default[i];
    for (int i = 0; i < table.check_n; ++i)
        host->check[size_t(i)] = table.check_default[i];
    host->exfunc = make_exfunc();
    host->record.track = host->track.data();
    host->record.check = host->check.data();
    host->record.exfunc = &host->exfunc;
}

// ---- Replaying the calls ------------------------------------------------------

// Pixels past the image area and in the host's other buffer, which the
// filter must leave as they are.
constexpr int GUARD_PIXELS = 64;
constexpr PIXEL_YC GUARD = {0x5A5A, -0x5A5B, 0x1234};

size_t area_pixels(const CALL_HEADER& call) {
    return size_t(call.max_w) * size_t(call.max_h);
}

struct SNAPSHOT {
    std::vector<unsigned char> bytes;
};

SNAPSHOT snapshot(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    return {std::vector<unsigned char>(p, p + size)};
}

bool unchanged(const SNAPSHOT& before, const void* data, size_t size) {
    return before.bytes.size() == size && std::memcmp(before.bytes.data(), data, size) == 0;
}

bool all_guard(const PIXEL_YC* pixels, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (std::memcmp(&pixels[i], &GUARD, sizeof GUARD) != 0) return false;
    return true;
}

uint32_t fnv1a(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ p[i]) * 16777619u;
    return hash;
}

struct CALL_RESULT {
    BOOL result;
    int get_frame_calls;
    bool wrong_handle;
    UNEXPECTED_CALLS unexpected;
    int multi_thread_calls;
    bool beyond_area_kept;
    bool temp_kept;
    bool records_kept;
    long changed_pixels;
    uint32_t hash;
};

bool call_ok(const CALL_RESULT& r) {
    return r.result != 0 && r.get_frame_calls == 1 && !r.wrong_handle && r.unexpected.count == 0 &&
           r.beyond_area_kept && r.temp_kept && r.records_kept;
}

void write_result(FILE* out, int index, const CALL_HEADER& call, const CALL_RESULT& r) {
    std::fprintf(out,
                 "call %d frame %d area %dx%d result %d get_frame_calls %d editp %s "
                 "unexpected_calls %d (first slot %d) exec_multi_thread_func %s "
                 "beyond_area %s ycp_temp %s records %s changed %ld hash %08" PRIX32 "\n",
                 index, call.frame_told, call.max_w, call.max_h, r.result, r.get_frame_calls,
                 r.wrong_handle ? "wrong" : "ok", r.unexpected.count, r.unexpected.first_slot,
                 // Whether the host's threads were asked for, not how often:
                 // the counts' tables are summed in a call of their own only
                 // when bands ran at once, which is the threads' timing.
                 r.multi_thread_calls > 0 ? "used" : "unused",
                 r.beyond_area_kept ? "kept" : "written", r.temp_kept ? "kept" : "written",
                 r.records_kept ? "kept" : "written", r.changed_pixels, r.hash);
}

CALL_RESULT run_call(HOST_FILTER* host, const CALL_HEADER& call, std::vector<PIXEL_YC>* image) {
    const size_t n = area_pixels(call);
    const std::vector<PIXEL_YC> input(image->begin(), image->begin() + long(n));
    std::vector<PIXEL_YC> temp(n + GUARD_PIXELS, GUARD);
    image->resize(n + GUARD_PIXELS, GUARD);

    FILTER_PROC_INFO fpi;
    std::memset(&fpi, 0, sizeof fpi);
    fpi.ycp_edit = image->data();
    fpi.ycp_temp = temp.data();
    fpi.w = call.w;
    fpi.h = call.h;
    fpi.max_w = call.max_w;
    fpi.max_h = call.max_h;
    fpi.frame = call.frame_field;
    fpi.frame_n = call.frame_field + 1;
    fpi.org_w = call.w;
    fpi.org_h = call.h;
    fpi.editp = &the_edit;
    fpi.yc_size = sizeof(PIXEL_YC);
    fpi.line_size = call.max_w * int(sizeof(PIXEL_YC));

    const SNAPSHOT fpi_before = snapshot(&fpi, sizeof fpi);
    const SNAPSHOT record_before = snapshot(&host->record, sizeof host->record);
    const std::vector<int> track_before = host->track;
    const std::vector<int> check_before = host->check;
    the_edit = {call.frame_told, 0, false};
    unexpected = {0, -1};
    multi_thread_calls = 0;

    CALL_RESULT r;
    r.result = host->record.func_proc(&host->record, &fpi);
    r.get_frame_calls = the_edit.get_frame_calls;
    r.wrong_handle = the_edit.wrong_handle;
    r.unexpected = unexpected;
    r.multi_thread_calls = multi_thread_calls;
    r.beyond_area_kept = all_guard(image->data() + n, GUARD_PIXELS);
    r.temp_kept = all_guard(temp.data(), temp.size());
    r.records_kept = unchanged(fpi_before, &fpi, sizeof fpi) &&
                     unchanged(record_before, &host->record, sizeof host->record) &&
                     host->track == track_before && host->check == check_before;
    r.changed_pixels = 0;
    for (size_t i = 0; i < n; ++i)
        if (std::memcmp(&input[i], &(*image)[i], sizeof(PIXEL_YC)) != 0) ++r.changed_pixels;
    r.hash = fnv1a(image->data(), n * sizeof(PIXEL_YC));
    return r;
}

bool read_exact(FILE* in, void* data, size_t size) {
    return std::fread(data, 1, size, in) == size;
}

// One call's settings go straight into the host's track and check values.
bool read_call(FILE* in, HOST_FILTER* host, CALL_HEADER* call, std::vector<PIXEL_YC>* image) {
    if (!read_exact(in, call, sizeof *call) || call->max_w < 0 || call->max_h < 0 ||
        !read_exact(in, host->track.data(), host->track.size() * sizeof(int)) ||
        !read_exact(in, host->check.data(), host->check.size() * sizeof(int)))
        return false;
    image->resize(area_pixels(*call));
    return read_exact(in, image->data(), image->size() * sizeof(PIXEL_YC));
}

struct FILES {
    FILE* sequence;
    FILE* results;
    FILE* pixels;
};

// Replays every call of the sequence; returns the exit status.
int replay(HOST_FILTER* host, const FILES& files) {
    char magic[4];
    int32_t counts[3];  // track_n, check_n, call count
    if (!read_exact(files.sequence, magic, sizeof magic) ||
        std::memcmp(magic, SEQUENCE_MAGIC, sizeof magic) != 0 ||
        !read_exact(files.sequence, counts, sizeof counts)) {
        std::fprintf(stderr, "host_standin: not a sequence file\n");
        return 2;
    }
    if (counts[0] != host->record.track_n || counts[1] != host->record.check_n) {
        std::fprintf(stderr,
                     "host_standin: the sequence sets %d tracks and %d checks, the filter"
                     " has %d and %d\n",
                     counts[0], counts[1], host->record.track_n, host->record.check_n);
        return 2;
    }
    int failures = 0;
    std::vector<PIXEL_YC> image;
    for (int index = 0; index < counts[2]; ++index) {
        CALL_HEADER call;
        if (!read_call(files.sequence, host, &call, &image)) {
            std::fprintf(stderr, "host_standin: the sequence ends inside call %d\n", index);
            return 2;
        }
        const CALL_RESULT r = run_call(host, call, &image);
        write_result(files.results, index, call, r);
        std::fwrite(image.data(), sizeof(PIXEL_YC), area_pixels(call), files.pixels);
        if (!call_ok(r) && failures++ == 0) {
            std::fprintf(stderr, "host_standin: first faulty call:\n");
            write_result(stderr, index, call, r);
        }
    }
    if (failures) std::fprintf(stderr, "host_standin: %d faulty calls\n", failures);
    return failures ? 1 : 0;
}

FILE* open_or_complain(const char* path, const char* mode) {
    FILE* f = std::fopen(path, mode);
    if (!f) std::fprintf(stderr, "host_standin: cannot open %s\n", path);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: host_standin MODULE SEQUENCE TABLE RESULTS PIXELS\n");
        return 2;
    }
    std::string why;
    GET_FILTER_TABLE get_filter_table = find_filter_table_export(argv[1], &why);
    if (!get_filter_table) {
        std::fprintf(stderr, "host_standin: cannot load %s: %s\n", argv[1], why.c_str());
        return 2;
    }
    const FILTER_DLL* table = get_filter_table();
    FILE* table_out = open_or_complain(argv[3], "wb");
    if (!table || !table_out) return 2;
    dump_table(table_out, *table);
    std::fprintf(table_out, "same address on every call %s\n",
                 get_filter_table() == table ? "yes" : "no");
    std::fclose(table_out);
    if (!table->func_proc || !table->track_default || !table->check_default || table->track_n < 0 ||
        table->check_n < 0) {
        std::fprintf(stderr, "host_standin: the table lacks what a host needs to call it\n");
        return 2;
    }

    const int threads = threads_from_environment();
    if (threads < 0) {
        std::fprintf(stderr, "host_standin: VARNEL_STANDIN_THREADS must not be negative\n");
        return 2;
    }
    set_host_threads(threads);
    HOST_FILTER host;
    init_host_filter(*table, &host);
    const FILES files = {open_or_complain(argv[2], "rb"), open_or_complain(argv[4], "wb"),
                         open_or_complain(argv[5], "wb")};
    if (!files.sequence || !files.results || !files.pixels) return 2;
    const int status = replay(&host, files);
    std::fclose(files.sequence);
    std::fclose(files.results);
    std::fclose(files.pixels);
    return status;
}
