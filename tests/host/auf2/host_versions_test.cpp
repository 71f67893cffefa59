// The module and the host's releases: what it reads of each release's
// records (laid out before a guard page, so that a read past them faults),
// the flags its table carries in either order of the host's first calls, what
// a call that cannot filter returns, and the budget the machine gets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/auf2/filter_table.h"
#include "host/auf2/func_proc_video.h"
#include "host/auf2/host_versions.h"
#include "host/auf2/memory_budget.h"
#include "host/auf2/module.h"
#include "tests/host/auf2/standin/guarded_record.h"
#include "tests/host/auf2/standin/standin_records.h"
#include "tests/host/auf2/video_calls.h"

namespace {

using namespace varnel::auf2;

// Each release's records as the stand-in declares them, and a version below
// the first and one above the newest.
std::vector<standin::HOST_RELEASE> releases() {
    std::vector<standin::HOST_RELEASE> all = {{2000000, 64, 32}};
    for (const standin::HOST_RELEASE& release : standin::HOST_RELEASES)
        all.push_back(release);
    all.push_back({2011500, 104, 304});
    return all;
}

TEST(HostRecords, EachReleaseIsReadOnlyAsFarAsItHandsOver) {
    // Counts the cases that expect a token, so that the check after the loops fails if that branch
    // was never reached.
    int token_seen = 0;
    for (const standin::HOST_RELEASE& release : releases()) {
        for (const bool user_data : {false, true}) {
            OBJECT_INFO object = {};
            // Needs more than 32 bits, so an id cut to its low half would come out as 0x34567890
            // and fail.
            object.id = 0x1234567890;
            object.frame = 7;
            object.width = 48;
            object.height = 32;
            object.effect_id = 77;
            object.index = 2;
            object.num = 3;
            // Guarded at the release's size, not at that of the full struct. It must exist before
            // the video record, which carries its address.
            const standin::GUARDED_RECORD guarded_object(&object, size_t(release.object_bytes));
            PROC_VIDEO video = {};
            video.object = static_cast<const OBJECT_INFO*>(guarded_object.get());
            video.userdata = reinterpret_cast<void*>(uintptr_t(5));
            const standin::GUARDED_RECORD guarded_video(&video, size_t(release.video_bytes));

            const VIDEO_CALL call = read_video_call(
                static_cast<const PROC_VIDEO*>(guarded_video.get()), {release.version, user_data});
            const std::string where =
                "host " + std::to_string(release.version) + (user_data ? " with user data" : "");
            // Both conditions are needed: the feature switched on and a video record long enough
            // to hold the field. The 32-byte record of 2000000 gives no token even with user data
            // on.
            const bool token = user_data && release.video_bytes >= 288;
            token_seen += token;
            EXPECT_EQ(call.copy.by_token, token) << where;
            // The token comes first, then the effect id, then 0. For 2011500 that is 5 with user
            // data and 77 without; for 2000000, whose object record ends at 64 bytes, it is 0
            // either way.
            EXPECT_EQ(call.copy.instance_id, token                        ? 5
                                             : release.object_bytes >= 72 ? 77
                                                                          : 0)
                << where;
            EXPECT_EQ(call.copy.object_id, object.id) << where;
            EXPECT_EQ(call.copy.index, release.object_bytes >= 88 ? 2 : 0) << where;
            EXPECT_EQ(call.frame, 7) << where;
            EXPECT_EQ(call.width, 48) << where;
            EXPECT_EQ(call.height, 32) << where;
        }
    }
    EXPECT_GT(token_seen, 0) << "no release with user data was read";
}

// One order of the host's first two calls and the whole flag value the table must end up with.
// With table_first the table is handed out before the version is known.
struct TABLE_CASE {
    uint32_t version;
    bool table_first;
    int32_t flag;
};

TEST(Table, CarriesTheFlagsOfTheVersionInitializePluginSaw) {
    // The order matters only for the newest flag: 2002401 gets 9 either way, while 2010200
    // initialized first gets 25 and the later 2010500 with the table first stays at 9.
    const TABLE_CASE cases[] = {
        {2001400, false, 1}, {2002400, false, 1},  {2002401, false, 9},
        {2010100, false, 9}, {2010200, false, 25}, {2011500, false, 25},
        {2001400, true, 1},  {2002401, true, 9},   {2010500, true, 9},  // no user data
    };
    for (const TABLE_CASE& c : cases) {
        HOST_STATE host;
        // A copy for each case, so that flags and callbacks set in one pass reach neither the next
        // nor the module's own table.
        FILTER_PLUGIN_TABLE table = *module_table();
        const INSTANCE_CALLS calls = {func_create, func_destroy};
        FILTER_PLUGIN_TABLE* handed = nullptr;
        if (c.table_first) handed = hand_out_table(&host, &table, calls);
        EXPECT_TRUE(initialize_host(&host, &table, c.version));
        if (!c.table_first) handed = hand_out_table(&host, &table, calls);
        const std::string where =
            "host " + std::to_string(c.version) + (c.table_first ? ", table first" : "");
        EXPECT_EQ(handed, &table) << where;
        // Handing the table out again must return the same one, and the checks below then see that
        // the second call left the flags right.
        EXPECT_EQ(hand_out_table(&host, &table, calls), &table) << where;
        EXPECT_EQ(table.flag, c.flag) << where;
        // Derived from the expected flags, so that the flag, the host's features and both instance
        // callbacks have to agree: a callback is set exactly when the flag announces it.
        const bool user_data = (c.flag & FILTER_FLAG_USER_DATA) != 0;
        EXPECT_EQ(host_features(&host).user_data, user_data) << where;
        EXPECT_EQ(table.func_create != nullptr, user_data) << where;
        EXPECT_EQ(table.func_destroy != nullptr, user_data) << where;
        EXPECT_EQ(host_features(&host).version, c.version) << where;
    }
}

TEST(Table, InitializePluginRefusesOnlyWhatIsBelowRequiredVersion) {
    EXPECT_EQ(RequiredVersion(), HOST_V2_00);
    for (const uint32_t version : {0u, 1u, 1999999u, 2000000u, 2001400u, 2002401u}) {
        HOST_STATE host;
        FILTER_PLUGIN_TABLE table = *module_table();
        EXPECT_EQ(initialize_host(&host, &table, version), version >= RequiredVersion()) << version;
        // Called anyway, the module reads no more than the first release's records.
        hand_out_table(&host, &table, {func_create, func_destroy});
        // The flags follow the version alone, not whether it was accepted: the refused 0 and
        // 1999999 get 1 just as 2001400 does.
        EXPECT_EQ(table.flag, version >= 2002401 ? 9 : 1) << version;
    }
}

// No real host leaves an image service out; a call without one leaves the
// image alone and reports it as one without memory does.
TEST(ProcessVideo, WithoutAnImageServiceNothingIsTouched) {
    // Hosts from 2004700 on stop rendering on false; older ones would skip drawing the object, so
    // they must be told true.
    const struct {
        uint32_t version;
        bool result;
    } hosts[] = {{2001400, true}, {2004600, true}, {2004700, false}, {2010500, false}};
    // The size has to be above zero, since an empty image returns true on any host without a
    // service being called.
    const FRAME input = test_frame(48, 32, 0);
    for (const auto& host : hosts) {
        for (const bool without_get : {true, false}) {
            OBJECT_INFO object = {};
            object.width = input.width;
            object.height = input.height;
            PROC_VIDEO video = {};
            video.object = &object;
            // Static because the lambdas below become plain function pointers and so can capture
            // nothing. It outlives each pass, hence the reset.
            static int services_called;
            services_called = 0;
            if (!without_get) video.get_image_data = [](PIXEL_RGBA*) { ++services_called; };
            if (without_get)
                video.set_image_data = [](const PIXEL_RGBA*, int, int) { ++services_called; };
            DRAWN_COPIES drawn;
            const std::string where = "host " + std::to_string(host.version) +
                                      (without_get ? " without get" : " without set");
            EXPECT_EQ(
                process_video(&video, varnel::DEFAULT_SETTINGS, {host.version, false}, &drawn),
                host.result)
                << where;
            EXPECT_EQ(services_called, 0) << where;
            // The call must give up before it registers a copy, not merely before it filters.
            EXPECT_TRUE(drawn.copies.empty()) << where;
        }
    }
}

TEST(Budget, IsAShareOfPhysicalMemoryWithinAFloorAndACeiling) {
    constexpr uint64_t GIB = uint64_t(1) << 30;
    // Between the bounds the budget is a quarter: 8 GiB gives 2 and 32 GiB gives 8. Unknown
    // memory, passed as 0, gets the floor.
    const struct {
        uint64_t physical;
        size_t budget;
    } cases[] = {
        {0, BUDGET_FLOOR_BYTES},  // not known
        {2 * GIB, BUDGET_FLOOR_BYTES}, {8 * GIB, 2 * GIB},
        {32 * GIB, 8 * GIB},           {256 * GIB, BUDGET_CEILING_BYTES},
    };
    for (const auto& c : cases)
        EXPECT_EQ(budget_for_memory(c.physical), c.budget) << c.physical;
}

TEST(Budget, TheVariableSetsItInMibWhenAWholeNumberAboveZeroUpToTheMachinesMemory) {
    constexpr uint64_t PHYSICAL = uint64_t(32) << 30;
    const size_t from_memory = budget_for_memory(PHYSICAL);
    // Anything but plain digits falls back to the share of memory. The "-5" and " 7" cases matter
    // because strtoull would accept both. The 23-digit number does not fit 64 bits and falls back
    // too, whereas 17592186044415, which is 2^44 - 1, still fits once multiplied by 2^20 and is
    // capped. 32768 MiB is exactly the 32 GiB of PHYSICAL.
    const struct {
        const char* variable;
        size_t budget;
    } cases[] = {
        {nullptr, from_memory},
        {"20", 20 * MIB},
        {"512", 512 * MIB},
        {"0", from_memory},
        {"", from_memory},
        {"12x", from_memory},
        {"-5", from_memory},
        {" 7", from_memory},
        {"99999999999999999999999", from_memory},
        // Above the machine's memory: the machine's memory.
        {"32768", PHYSICAL},
        {"32769", PHYSICAL},
        {"17592186044415", PHYSICAL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(budget_from(c.variable, PHYSICAL), c.budget)
            << (c.variable ? c.variable : "not set");
    // Where the machine's memory is not known, the number as it is.
    EXPECT_EQ(budget_from("40000", 0), size_t(40000) * MIB);
}

}  // namespace
