#include "threads/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "tests/support/process_threads.h"

using namespace varnel;

namespace {

// Each piece marks its own slot, and notes the thread it ran on.
struct MARKS {
    std::vector<std::atomic<int>> times_done;
    std::mutex mutex;
    std::set<std::thread::id> threads;
    explicit MARKS(int pieces) : times_done(pieces) {}
};

void mark(void* work, int index) {
    auto& marks = *static_cast<MARKS*>(work);
    marks.times_done[index].fetch_add(1);
    std::lock_guard<std::mutex> lock(marks.mutex);
    marks.threads.insert(std::this_thread::get_id());
}

void expect_each_once(const MARKS& marks) {
    for (size_t i = 0; i < marks.times_done.size(); ++i)
        ASSERT_EQ(marks.times_done[i].load(), 1) << "piece " << i;
}

// Pieces that wait for one another: they finish only when `threads` threads
// take them at once.
struct MEETING {
    int threads;
    std::atomic<int> arrived{0};
    static void meet(void* work, int) {
        auto& m = *static_cast<MEETING*>(work);
        m.arrived.fetch_add(1);
        while (m.arrived.load() < m.threads)
            std::this_thread::yield();
    }
};

void run_on(REDUCE_EXECUTOR executor, int pieces, MARKS* marks) {
    executor.run_job(executor.user, pieces, mark, marks);
}

}  // namespace

TEST(WorkerPool, RunsEveryPieceOnceForEachCountOfThreadsAndPieces) {
    for (int threads : {1, 2, 3, 8}) {
        WORKER_POOL pool(threads);
        EXPECT_EQ(pool.threads(), threads);
        // Counts of 0 and 1 stay on the caller, as does everything in a pool of one thread. Others
        // are split into shares: 7 pieces in three shares end at 2, 4 and 7.
        for (int pieces : {0, 1, 2, 7, 64}) {
            MARKS marks(pieces);
            run_on(pool.executor(), pieces, &marks);
            SCOPED_TRACE(testing::Message() << threads << " threads, " << pieces << " pieces");
            expect_each_once(marks);
        }
    }
}

TEST(WorkerPool, CallersThatRunAtOnceEachGetTheirOwnPiecesDone) {
    WORKER_POOL pool(4);
    constexpr int CALLERS = 6, ROUNDS = 200, PIECES = 13;
    std::vector<std::thread> callers;
    std::atomic<int> faults{0};
    for (int c = 0; c < CALLERS; ++c)
        callers.emplace_back([&] {
            for (int round = 0; round < ROUNDS; ++round) {
                MARKS marks(PIECES);
                run_on(pool.executor(), PIECES, &marks);
                // Every piece is done, once, by the time run_job returns.
                for (auto& times : marks.times_done)
                    faults += times.load() != 1;
            }
        });
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(faults.load(), 0);
}

TEST(WorkerPool, WorkersTakePiecesBesideTheCaller) {
    WORKER_POOL pool(3);
    MEETING meeting{3};
    pool.executor().run_job(pool.executor().user, 3, MEETING::meet, &meeting);
    EXPECT_EQ(meeting.arrived.load(), 3);
}

TEST(ThreadCount, TakesTheSettingWhenItIsAWholeNumberInRange) {
    // An unusable setting falls back to the cores, so 257 gives 8, not 256. " 4" passes because
    // strtol skips leading space, while "4x" leaves an unread character. Cores are clamped: 0
    // gives 1.
    const struct {
        const char* setting;
        unsigned cores;
        int threads;
    } cases[] = {
        {nullptr, 8, 8}, {"", 8, 8},
        {"1", 8, 1},     {"3", 8, 3},
        {"32", 8, 32},   {"256", 8, 256},
        {"257", 8, 8},   {"0", 8, 8},
        {"-2", 8, 8},    {"4x", 8, 8},
        {" 4", 8, 4},    {"two", 8, 8},
        {nullptr, 0, 1}, {nullptr, 999, MAX_THREADS},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thread_count(c.setting, c.cores), c.threads)
            << (c.setting ? c.setting : "(unset)") << " on " << c.cores << " cores";
}

TEST(ModulePool, LastCloseEndsThePoolAndTheNextJobMakesAnother) {
    setenv("VARNEL_THREADS", "3", 1);
    static MODULE_POOL pool;  // as a module keeps it
    const int before = process_threads();
    pool.open();
    pool.open();
    const REDUCE_EXECUTOR executor = pool.executor();
    ASSERT_NE(executor.run_job, nullptr);
    EXPECT_EQ(process_threads(), before) << "made before its first use";
    MARKS first(9);
    run_on(executor, 9, &first);
    expect_each_once(first);
    EXPECT_EQ(process_threads_settled(before + 2), before + 2);
    // ffmpeg closes one instance while another still filters.
    pool.close();
    MARKS second(9);
    run_on(executor, 9, &second);
    expect_each_once(second);
    EXPECT_EQ(process_threads_settled(before + 2), before + 2);
    pool.close();
    EXPECT_EQ(process_threads_settled(before), before) << "workers left after the last close";
    // A host may open the module again after the last close.
    pool.open();
    MARKS third(9);
    run_on(executor, 9, &third);
    expect_each_once(third);
    pool.end();
    unsetenv("VARNEL_THREADS");
}

TEST(ModulePool, OneThreadIsNoExecutor) {
    setenv("VARNEL_THREADS", "1", 1);
    static MODULE_POOL pool;
    EXPECT_EQ(pool.executor().run_job, nullptr);
    unsetenv("VARNEL_THREADS");
}

TEST(ModulePool, AJobAfterTheEndWorksOnItsCallersThreadUntilTheNextOpen) {
    setenv("VARNEL_THREADS", "3", 1);
    static MODULE_POOL pool;
    const int before = process_threads();
    pool.open();
    const REDUCE_EXECUTOR executor = pool.executor();
    MEETING together{3};
    executor.run_job(executor.user, 3, MEETING::meet, &together);
    EXPECT_EQ(together.arrived.load(), 3);

    pool.end();
    EXPECT_EQ(process_threads_settled(before), before);
    MARKS alone(9);
    run_on(executor, 9, &alone);
    expect_each_once(alone);
    EXPECT_EQ(alone.threads, std::set<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(process_threads(), before) << "the job after the end started threads";

    pool.open();
    MEETING again{3};
    executor.run_job(executor.user, 3, MEETING::meet, &again);
    EXPECT_EQ(again.arrived.load(), 3) << "no workers after the pool was opened again";
    pool.end();
    unsetenv("VARNEL_THREADS");
}

// Jobs go on on eight threads of the host's while the pool is ended and
// opened again under them, as ffmpeg's last f0r_deinit and next f0r_init or
// a successor host's UninitializePlugin and InitializePlugin come: every job
// gets all its pieces done, and the sanitizers see no pool freed under a job.
TEST(ModulePool, AnEndWhileJobsAreInProgressFreesThePoolOnlyOnceTheyHaveLeft) {
    setenv("VARNEL_THREADS", "4", 1);
    static MODULE_POOL pool;
    const int before = process_threads();
    for (const bool by_end : {false, true}) {
        SCOPED_TRACE(by_end ? "end" : "last close");
        pool.open();
        const REDUCE_EXECUTOR executor = pool.executor();
        std::atomic<bool> stop{false};
        std::atomic<int> faults{0}, jobs{0};
        std::vector<std::thread> callers;
        for (int c = 0; c < 8; ++c)
            callers.emplace_back([&] {
                while (!stop) {
                    // Small jobs, so that the callers are at a job's start or
                    // end as often as they can be.
                    std::atomic<int> done[2] = {0, 0};
                    executor.run_job(
                        executor.user, 2,
                        [](void* work, int index) {
                            static_cast<std::atomic<int>*>(work)[index].fetch_add(1);
                        },
                        done);
                    faults += done[0].load() != 1 || done[1].load() != 1;
                    ++jobs;
                }
            });
        for (int round = 0; round < 2000; ++round) {
            wait_for_more(jobs, 1);
            by_end ? pool.end() : pool.close();
            // Every other time the jobs inside the pool leave it, the last one
            // freeing it, while the next ones work alone.
            if (round % 2) wait_for_more(jobs, 8);
            pool.open();
        }
        stop = true;
        for (std::thread& caller : callers)
            caller.join();
        EXPECT_EQ(faults.load(), 0);
        pool.close();
        EXPECT_EQ(process_threads_settled(before), before) << "workers left after the last close";
    }
    unsetenv("VARNEL_THREADS");
}
