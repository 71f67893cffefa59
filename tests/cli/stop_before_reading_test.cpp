// A stop asked for while no read waits (in the setup of a large frame, say)
// is seen before the first read, on any number of threads: a read would wait
// on a stalled input, which a live source may never end. Its own program,
// since the stop, once asked for, stays for the process.
#include <gtest/gtest.h>

#include <csignal>

#include "cli/session/frame_pipeline.h"
#include "cli/signals/stop_signals.h"

namespace {

using namespace varnel::cli;

// Stages over an input that has stalled: a read would never return, so it
// ends the session at once and is counted.
class STALLED_INPUT final : public FRAME_STAGES {
  public:
    std::optional<SESSION_RESULT> read(int64_t frame, FRAME_READ_IN*) override {
        ++reads;
        return failed_session(frame, "read a stalled input");
    }
    bool filter(FRAME_FILTERED*) override { return true; }
    std::optional<SESSION_RESULT> write(const FRAME_FILTERED&) override { return std::nullopt; }
    int64_t written() const override { return 0; }

    int reads = 0;
};

TEST(StopBeforeReading, AStopAskedForBeforeTheFirstReadEndsTheSessionWithoutIt) {
    catch_stop_signals();
    ASSERT_EQ(raise(SIGTERM), 0);
    ASSERT_EQ(stop_signal(), SIGTERM);
    for (int threads : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        STREAM_FILTER filter;
        filter.threads = threads;
        filter.frames_in.resize(size_t(threads));
        filter.planes_out.resize(threads == 3 ? 2 : 1);
        STALLED_INPUT stages;
        const SESSION_RESULT result = run_frame_stages(&stages, &filter);
        EXPECT_EQ(stages.reads, 0);
        EXPECT_EQ(result.end, SESSION_END::FAILED);
        EXPECT_EQ(result.error, "stopped by a signal");
        EXPECT_EQ(result.frames, 0);
    }
}

}  // namespace
