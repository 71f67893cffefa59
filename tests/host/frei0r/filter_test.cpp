// Frames through the entry points: what the adapter hands the core and what
// it writes back, its history per instance, and what it never touches.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "host/frei0r/instance.h"
#include "scale/rgba8.h"
#include "tests/host/frei0r/adapter_run.h"
#include "tests/support/captured_output.h"
#include "tests/support/failing_allocator.h"

extern "C" {
#include <frei0r.h>
}

namespace {

using namespace varnel;
using namespace varnel::frei0r;

constexpr int WIDTH = 37, HEIGHT = 11, N = WIDTH * HEIGHT;  // no multiple of 8

// Frame k at 25 fps, in milliseconds as ffmpeg gives them.
std::vector<double> times_at_25(std::initializer_list<int> frames) {
    std::vector<double> times;
    for (int k : frames)
        times.push_back(k * 40.0);
    return times;
}

// The frames through the core by hand: the scale in, the core with the given
// frame numbers, the scale out.
std::string through_core(const std::string& frames, const std::vector<int32_t>& numbers,
                         const REDUCE_SETTINGS& settings) {
    REDUCE_CONTEXT_OWNER context;
    std::vector<PIXEL_YC> pixels(N);
    std::vector<uint8_t> taking_part(N);
    std::string out = frames;
    for (size_t k = 0; k < numbers.size(); ++k) {
        const auto* in = reinterpret_cast<const PIXEL_RGBA*>(frames.data() + k * N * 4);
        rgba_to_yc48(in, N, pixels.data(), taking_part.data());
        EXPECT_TRUE(reduce_frame(context.get(), pixels.data(), taking_part.data(), N, settings,
                                 numbers[k], nullptr));
        rgba_from_yc48(pixels.data(), in, N, reinterpret_cast<PIXEL_RGBA*>(out.data() + k * N * 4));
    }
    return out;
}

const std::vector<PARAMETER_SETTING> SETTINGS_GIVEN = {
    {0, 0.2}, {1, 0.3}, {2, 0.2}, {3, 0.5}, {4, 1.0}};
const REDUCE_SETTINGS SETTINGS_MEANT = {51, 77, 51, 50, true};

// Frames of one clip, with transparent pixels where `transparent` says so.
std::string clip_with_alpha(const char* transparent) {
    const int count = int(std::strlen(transparent));
    const std::string clear = gradient_frames(WIDTH, HEIGHT, count, 1, 12, true);
    const std::string opaque = gradient_frames(WIDTH, HEIGHT, count, 1, 12, false);
    std::string frames;
    for (int k = 0; k < count; ++k)
        frames += frame_of(transparent[k] == 'T' ? clear : opaque, WIDTH, HEIGHT, k);
    return frames;
}

// The core is always handed the mask here: frames with no transparent pixel
// must come out the same whatever the adapter hands it.
TEST(Filter, HandsTheCoreTheSettingsAndTheFramesItsTimesMake) {
    for (const char* transparent : {"TTTTTTT", "OOOOOOO", "TOOTTOT"}) {
        SCOPED_TRACE(transparent);
        const std::string frames = clip_with_alpha(transparent);
        // Frames 0, 1, 2, 3, then a gap, then 6, 7, 8 of the host.
        const std::vector<double> times = times_at_25({0, 1, 2, 3, 6, 7, 8});
        const std::string got = run_adapter(WIDTH, HEIGHT, frames, times, SETTINGS_GIVEN);
        // The first advance is the step, so the second frame is held; the
        // frame after the gap starts afresh.
        const std::string expected = through_core(frames, {0, 1, 2, 3, 5, 6, 7}, SETTINGS_MEANT);
        ASSERT_EQ(got.size(), frames.size());
        EXPECT_TRUE(got == expected);
        EXPECT_NE(got, frames);  // these settings do change the frames
        // What holding does here: without the time axis the result differs.
        std::vector<PARAMETER_SETTING> no_hold = SETTINGS_GIVEN;
        no_hold[4].value = 0;
        EXPECT_NE(run_adapter(WIDTH, HEIGHT, frames, times, no_hold), got);
    }
}

TEST(Filter, ThresholdsOfZeroLeaveEveryByte) {
    const std::string frames = gradient_frames(WIDTH, HEIGHT, 4, 2, 128, true);
    const std::string got = run_adapter(WIDTH, HEIGHT, frames, times_at_25({0, 1, 2, 3}),
                                        {{0, 0.0}, {1, 0.0}, {2, 0.0}, {3, 1.0}});
    EXPECT_TRUE(got == frames);
}

// Alpha is kept, and a transparent pixel keeps its four bytes and changes
// nothing for the others: the opaque ones come out as they do in a frame of
// the opaque pixels alone.
TEST(Filter, TransparentPixelsTakeNoPart) {
    std::string frame = gradient_frames(WIDTH, HEIGHT, 1, 3, 20, true);
    std::string opaque;
    for (int i = 0; i < N; ++i) {
        if (frame[4 * i + 3] == 0) {
            frame.replace(4 * i, 3, "\x50\x50\x50");  // one colour, in great numbers
        } else {
            opaque += frame.substr(4 * i, 4);
        }
    }
    const std::vector<PARAMETER_SETTING> wide = {{0, 1.0}, {1, 1.0}, {2, 1.0}, {3, 1.0}};
    const std::string got = run_adapter(WIDTH, HEIGHT, frame, {0}, wide);
    const int opaque_count = int(opaque.size() / 4);
    const std::string alone = run_adapter(opaque_count, 1, opaque, {0}, wide);
    ASSERT_EQ(got.size(), frame.size());
    std::string got_opaque;
    for (int i = 0; i < N; ++i) {
        EXPECT_EQ(got[4 * i + 3], frame[4 * i + 3]) << "alpha of pixel " << i;
        if (frame[4 * i + 3] == 0) {
            EXPECT_EQ(got.substr(4 * i, 4), frame.substr(4 * i, 4)) << "pixel " << i;
        } else {
            got_opaque += got.substr(4 * i, 4);
        }
    }
    EXPECT_TRUE(got_opaque == alone);
    EXPECT_NE(alone, opaque);
}

// The input frame on pages that cannot be written: a write would end the test.
TEST(Filter, NeverWritesTheInputFrame) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t bytes = (size_t(N) * 4 + page - 1) / page * page;
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    const std::string frames = gradient_frames(WIDTH, HEIGHT, 2, 4, 12, true);
    f0r_instance_t instance = f0r_construct(WIDTH, HEIGHT);
    ASSERT_NE(instance, nullptr);
    std::vector<uint32_t> out(N);
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(mprotect(pages, bytes, PROT_READ | PROT_WRITE), 0);
        std::memcpy(pages, frames.data() + k * N * 4, size_t(N) * 4);
        ASSERT_EQ(mprotect(pages, bytes, PROT_READ), 0);
        f0r_update(instance, k * 40.0, static_cast<const uint32_t*>(pages), out.data());
        EXPECT_EQ(std::memcmp(pages, frames.data() + k * N * 4, size_t(N) * 4), 0);
    }
    f0r_destruct(instance);
    munmap(pages, bytes);
}

// A frame size is whatever the host gives; frames too large to count are
// refused, and a frame without pixels is nothing to do.
TEST(Filter, TakesAnyFrameSize) {
    for (const auto& [width, height] : {std::pair{1, 1}, {7, 3}, {1, 257}, {130, 1}}) {
        const std::string frames = gradient_frames(width, height, 3, 5, 30, false);
        const std::string got = run_adapter(width, height, frames, {0, 40, 80}, {});
        EXPECT_EQ(got.size(), frames.size()) << width << "x" << height;
    }
    EXPECT_EQ(f0r_construct(65536, 65536), nullptr);
    f0r_instance_t empty = f0r_construct(0, 5);
    ASSERT_NE(empty, nullptr);
    uint32_t untouched = 0x12345678;
    f0r_update(empty, 0, &untouched, &untouched);
    EXPECT_EQ(untouched, 0x12345678u);
    f0r_destruct(empty);
}

// Each instance has its own history: run interleaved on one thread, or on
// threads of their own all at once, each gives what it gives alone.
TEST(Filter, InstancesShareNothing) {
    constexpr int INSTANCES = 4, FRAMES = 6;
    std::vector<std::string> frames, alone;
    const std::vector<double> times = times_at_25({0, 1, 2, 3, 4, 5});
    for (int i = 0; i < INSTANCES; ++i) {
        frames.push_back(gradient_frames(WIDTH, HEIGHT, FRAMES, 10 + i, 8, i % 2 == 0));
        alone.push_back(run_adapter(WIDTH, HEIGHT, frames[i], times, {}));
    }

    std::vector<f0r_instance_t> instances;
    std::vector<std::string> interleaved(INSTANCES);
    for (int i = 0; i < INSTANCES; ++i)
        instances.push_back(f0r_construct(WIDTH, HEIGHT));
    std::vector<uint32_t> in(N), out(N);
    for (int k = 0; k < FRAMES; ++k) {
        for (int i = 0; i < INSTANCES; ++i) {
            std::memcpy(in.data(), frames[i].data() + k * N * 4, size_t(N) * 4);
            f0r_update(instances[i], times[k], in.data(), out.data());
            interleaved[i].append(reinterpret_cast<const char*>(out.data()), size_t(N) * 4);
        }
    }
    for (f0r_instance_t instance : instances)
        f0r_destruct(instance);

    std::vector<std::string> threaded(INSTANCES);
    std::vector<std::thread> threads;
    for (int i = 0; i < INSTANCES; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round)
                threaded[i] = run_adapter(WIDTH, HEIGHT, frames[i], times, {});
        });
    }
    for (std::thread& t : threads)
        t.join();

    for (int i = 0; i < INSTANCES; ++i) {
        EXPECT_TRUE(interleaved[i] == alone[i]) << "instance " << i;
        EXPECT_TRUE(threaded[i] == alone[i]) << "instance " << i;
    }
}

// When the core cannot have its memory, the frame passes as it came.
TEST(Filter, PassesTheFrameWhenTheCoreHasNoMemory) {
    const std::string frames = gradient_frames(WIDTH, HEIGHT, 1, 6, 20, true);
    FAILING_ALLOCATOR allocations;
    allocations.failing = 1;
    const REDUCE_ALLOCATOR allocator = allocations.allocator();
    FREI0R_INSTANCE* instance = make_instance(WIDTH, HEIGHT, {nullptr, nullptr}, &allocator);
    ASSERT_NE(instance, nullptr);
    std::vector<PIXEL_RGBA> out(N);
    filter_frame(instance, 0, reinterpret_cast<const PIXEL_RGBA*>(frames.data()), out.data());
    EXPECT_EQ(std::memcmp(out.data(), frames.data(), frames.size()), 0);
    // Given its memory, the same instance filters the next frame.
    allocations.failing = 0;
    filter_frame(instance, 40, reinterpret_cast<const PIXEL_RGBA*>(frames.data()), out.data());
    EXPECT_NE(std::memcmp(out.data(), frames.data(), frames.size()), 0);
    release_instance(instance);
}

// Three opaque frames at 25 fps, and what the time axis makes of them: held
// frames unlike the frames filtered without it, which is what must come out
// when the history cannot be had.
struct HISTORY_CASE {
    int width, height;
    std::string frames;
    std::vector<double> times = times_at_25({0, 1, 2});
    std::string without_time_axis;

    HISTORY_CASE(int w, int h) : width(w), height(h) {
        frames = gradient_frames(w, h, 3, 8, 6, false);
        without_time_axis = run_adapter(w, h, frames, times, {{SETTING_TIME_AXIS, 0.0}});
        EXPECT_NE(run_adapter(w, h, frames, times, {}), without_time_axis);
        EXPECT_NE(without_time_axis, frames);
    }

    // The frames came out filtered without the hold, and one line said so.
    void expect_filtered_without_the_hold(const std::string& out, const std::string& told) const {
        EXPECT_TRUE(out == without_time_axis) << same_pixels(out, without_time_axis) << " of "
                                              << width * height * 3 << " pixels as they should be";
        EXPECT_EQ(told, "varnel: not enough memory for the time axis at " + std::to_string(width) +
                            "x" + std::to_string(height) + "; filtering without it\n");
    }
};

// The history cannot be had, but the core's tables can: the frames are
// filtered without the hold, and the first of them says so.
TEST(Filter, FiltersWithoutTheHoldWhenTheHistoryCannotBeHad) {
    const HISTORY_CASE c(WIDTH, HEIGHT);
    FAILING_ALLOCATOR allocations;
    allocations.failing = allocations_of_the_tables() + 1;  // every one after the tables
    const REDUCE_ALLOCATOR allocator = allocations.allocator();
    FREI0R_INSTANCE* instance = make_instance(WIDTH, HEIGHT, {nullptr, nullptr}, &allocator);
    ASSERT_NE(instance, nullptr);
    std::string out = c.frames;
    const std::string told = standard_error_of([&] {
        for (int k = 0; k < 3; ++k)
            filter_frame(instance, c.times[size_t(k)],
                         reinterpret_cast<const PIXEL_RGBA*>(c.frames.data()) + k * N,
                         reinterpret_cast<PIXEL_RGBA*>(out.data()) + k * N);
    });
    release_instance(instance);
    c.expect_filtered_without_the_hold(out, told);
}

// The same through the entry points as a host calls them, in a process of
// its own (this test's binary started afresh, so that no block freed by an
// earlier test can hold the history) whose address space has room for the
// instance and the core's tables but not for the history. The sanitizers'
// allocators cannot run under such a limit.
constexpr int HISTORY_SIDE = 1000;  // a slot of the history is 6 MB
constexpr size_t HISTORY_FRAME_BYTES = size_t(HISTORY_SIDE) * HISTORY_SIDE * 4;
constexpr const char* HISTORY_CHILD = "VARNEL_HISTORY_CHILD";  // its value: the output's fd

// The child's part: three frames through the entry points under the limit,
// written to `out`; the exit status says whether it got that far.
[[noreturn]] void filter_under_a_limit(int out) {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);  // each large block a mapping of its own
    const std::string frames = gradient_frames(HISTORY_SIDE, HISTORY_SIDE, 3, 8, 6, false);
    const std::vector<double> times = times_at_25({0, 1, 2});
    std::vector<uint32_t> filtered(HISTORY_FRAME_BYTES / 4);
    f0r_instance_t instance = f0r_construct(HISTORY_SIDE, HISTORY_SIDE);
    long mapped_kb = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:")) mapped_kb = std::stol(line.substr(7));
    const rlim_t room = rlim_t(mapped_kb) * 1024 + 8 * 1024 * 1024;  // the tables fit
    const rlimit limit = {room, room};
    if (!instance || mapped_kb == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    for (size_t k = 0; k < 3; ++k) {
        f0r_update(instance, times[k],
                   reinterpret_cast<const uint32_t*>(frames.data() + k * HISTORY_FRAME_BYTES),
                   filtered.data());
        if (write(out, filtered.data(), HISTORY_FRAME_BYTES) != ssize_t(HISTORY_FRAME_BYTES))
            _exit(3);
    }
    f0r_destruct(instance);
    _exit(0);
}

TEST(Filter, EntryPointsFilterWithoutTheHoldWhenTheHistoryCannotBeHad) {
    if (VARNEL_SANITIZED) GTEST_SKIP() << "the sanitizers cannot run under an address space limit";
    if (const char* out = std::getenv(HISTORY_CHILD)) filter_under_a_limit(std::atoi(out));
    FILE* out_file = std::tmpfile();
    FILE* told_file = std::tmpfile();
    ASSERT_TRUE(out_file && told_file);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fileno(told_file), STDERR_FILENO);
        freopen("/dev/null", "w", stdout);  // the child's own test report
        setenv(HISTORY_CHILD, std::to_string(fileno(out_file)).c_str(), 1);
        // One thread: the limit leaves no room for the workers' stacks and
        // the counting bands' tables, which would fail the tables first.
        setenv("VARNEL_THREADS", "1", 1);
        const std::string filter =
            "--gtest_filter=Filter.EntryPointsFilterWithoutTheHoldWhenTheHistoryCannotBeHad";
        execl("/proc/self/exe", "varnel_frei0r_tests", filter.c_str(), nullptr);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string out = contents_of(out_file), told = contents_of(told_file);
    std::fclose(out_file);
    std::fclose(told_file);
    const HISTORY_CASE c(HISTORY_SIDE, HISTORY_SIDE);
    c.expect_filtered_without_the_hold(out, told);
}

}  // namespace
