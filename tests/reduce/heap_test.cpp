// The C heap as the core's allocator: blocks of every size usable to their
// last byte and freed by heap_release(), zeroed ones all zeros, large ones on
// Linux starting on a huge page and advised for huge pages, and sizes no
// block can have refused rather than wrapped around. Whether the kernel
// grants huge pages is its own affair and no test's: the advice is seen in
// the mapping's flags, which record what was asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "reduce/reduce.h"

namespace {

using namespace varnel;

constexpr size_t BLOCK_SIZES[] = {1,
                                  100,
                                  HUGE_BLOCK_BYTES - 1,
                                  HUGE_BLOCK_BYTES,
                                  HUGE_PAGE_BYTES + 1,
                                  3 * HUGE_PAGE_BYTES + 12345};

struct HEAP_CALL {
    const char* name;
    void* (*allocate)(void* user, size_t bytes);
    bool zeroed;
};

constexpr HEAP_CALL HEAP_CALLS[] = {{"heap_allocate", heap_allocate, false},
                                    {"heap_allocate_zeroed", heap_allocate_zeroed, true}};

#if defined(__linux__)
constexpr bool HUGE_PAGES_ASKED = true;
#else
constexpr bool HUGE_PAGES_ASKED = false;
#endif

TEST(Heap, BlocksOfEverySizeAreUsableToTheirLastByteAndReleased) {
    for (const HEAP_CALL& call : HEAP_CALLS) {
        for (const size_t bytes : BLOCK_SIZES) {
            SCOPED_TRACE(testing::Message() << call.name << ", " << bytes << " bytes");
            auto* block = static_cast<uint8_t*>(call.allocate(nullptr, bytes));
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(uintptr_t(block) % alignof(std::max_align_t), 0u);
            if (HUGE_PAGES_ASKED && bytes >= HUGE_BLOCK_BYTES) {
                EXPECT_EQ(uintptr_t(block) % HUGE_PAGE_BYTES, 0u);
            }
            if (call.zeroed) {
                EXPECT_TRUE(std::all_of(block, block + bytes, [](uint8_t b) { return b == 0; }));
            }
            std::memset(block, 0x5A, bytes);
            EXPECT_EQ(block[0], 0x5A);
            EXPECT_EQ(block[bytes - 1], 0x5A);
            heap_release(nullptr, block);
        }
    }
    heap_release(nullptr, nullptr);
}

// A zeroed block is zeros even where the heap hands out again memory it gave
// before, full of a pattern: a larger block released first leaves malloc
// serving such sizes from memory it keeps rather than from fresh pages.
TEST(Heap, ZeroedBlocksAreZerosInMemoryHadBefore) {
    for (const size_t bytes : BLOCK_SIZES) {
        SCOPED_TRACE(testing::Message() << bytes << " bytes");
        heap_release(nullptr, heap_allocate(nullptr, 2 * bytes + 2 * HUGE_PAGE_BYTES));
        void* first = heap_allocate(nullptr, bytes);
        ASSERT_NE(first, nullptr);
        std::memset(first, 0xA5, bytes);
        heap_release(nullptr, first);
        auto* again = static_cast<uint8_t*>(heap_allocate_zeroed(nullptr, bytes));
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(std::all_of(again, again + bytes, [](uint8_t b) { return b == 0; }));
        heap_release(nullptr, again);
    }
}

TEST(Heap, SizesNoBlockCanHaveAreRefused) {
    for (const HEAP_CALL& call : HEAP_CALLS) {
        for (const size_t bytes :
             {SIZE_MAX, SIZE_MAX - HUGE_PAGE_BYTES, SIZE_MAX - 2 * HUGE_PAGE_BYTES + 1}) {
            SCOPED_TRACE(testing::Message() << call.name << ", " << bytes << " bytes");
            EXPECT_EQ(call.allocate(nullptr, bytes), nullptr);
        }
    }
    EXPECT_EQ(heap_array<PIXEL_YC>(SIZE_MAX / sizeof(PIXEL_YC) + 1), nullptr);
}

// Room for every element, to the last, which the sanitizers would catch a
// block of too few bytes on.
TEST(Heap, ArraysHaveRoomForTheirElements) {
    for (const size_t n : {size_t(1), HUGE_PAGE_BYTES / sizeof(PIXEL_YC) + 7}) {
        HEAP_ARRAY<PIXEL_YC> pixels = heap_array<PIXEL_YC>(n);
        ASSERT_NE(pixels, nullptr);
        for (size_t i = 0; i < n; ++i)
            pixels[i] = {int16_t(i % 1000), 0, 7};
        EXPECT_EQ(pixels[n - 1].y, int16_t((n - 1) % 1000));
    }
}

#if defined(__linux__)

// The flags of the mapping that holds `address`, from /proc/self/smaps.
std::string mapping_flags(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t begin = 0, end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> begin >> dash >> end && dash == '-') {
            inside = uintptr_t(address) >= begin && uintptr_t(address) < end;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line + " ";
    }
    return "";
}

TEST(Heap, LargeBlocksAreAdvisedForHugePages) {
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "the kernel has no transparent huge pages";
    for (const HEAP_CALL& call : HEAP_CALLS) {
        SCOPED_TRACE(call.name);
        const size_t bytes = 2 * HUGE_PAGE_BYTES + 1;
        auto* block = static_cast<uint8_t*>(call.allocate(nullptr, bytes));
        ASSERT_NE(block, nullptr);
        for (const uint8_t* inside : {block, block + bytes - 1})
            EXPECT_NE(mapping_flags(inside).find(" hg "), std::string::npos)
                << mapping_flags(inside);
        heap_release(nullptr, block);
    }
}

#endif

}  // namespace
