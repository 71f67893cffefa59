// How many threads a session takes: --threads, else VARNEL_THREADS as the
// modules read it, else the machine's cores.
#include <getopt.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/options.h"

namespace {

using namespace varnel::cli;

// Checks the thread count in two stages: default_threads alone, with the setting and the cores
// passed in so that the results don't hang on the machine, then parse_options over whole command
// lines. For the second stage THREADS_SETTING puts the environment variable in place before each
// parse and restores it afterwards, so no case sees another's value.
TEST(DefaultThreads, TakesTheSettingOrTheCoresUpToWhatTheOptionTakes) {
    // Zero and words that are no number fall back to the cores; a setting may exceed the cores,
    // but both stop at 64: "100" on 4 cores gives 64, as do 200 cores unset. Zero cores,
    // hardware_concurrency's answer when it cannot tell, give 1.
    const struct {
        const char* setting;
        unsigned cores;
        int threads;
    } cases[] = {
        {nullptr, 15, 15}, {"6", 15, 6},   {"1", 15, 1},       {"0", 15, 15},   {"lots", 4, 4},
        {"64", 2, 64},     {"100", 4, 64}, {nullptr, 200, 64}, {nullptr, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(default_threads(c.setting, c.cores), c.threads)
            << (c.setting ? c.setting : "(unset)") << " on " << c.cores << " cores";
}

// VARNEL_THREADS as a case sets it, for the parse alone.
class THREADS_SETTING {
  public:
    explicit THREADS_SETTING(const char* value) {
        // Copied, because setenv and unsetenv may invalidate the pointer getenv returned.
        if (const char* before = std::getenv("VARNEL_THREADS")) before_ = before;
        if (value)
            setenv("VARNEL_THREADS", value, 1);
        else
            unsetenv("VARNEL_THREADS");
    }
    ~THREADS_SETTING() {
        if (before_)
            setenv("VARNEL_THREADS", before_->c_str(), 1);
        else
            unsetenv("VARNEL_THREADS");
    }

  private:
    // Empty when the variable was unset, which differs from set to an empty string.
    std::optional<std::string> before_;
};

TEST(Options, ThreadsComeFromTheOptionThenTheEnvironmentThenTheMachine) {
    const int machine = default_threads(nullptr, std::thread::hardware_concurrency());
    const struct {
        std::vector<std::string> options;
        const char* setting;
        int threads;
    } cases[] = {
        {{"--threads", "2"}, "6", 2},
        {{"--threads=1"}, "6", 1},
        {{}, "6", 6},
        {{"--luma", "9"}, "3", 3},
        {{"--threads", "64"}, nullptr, 64},
        {{}, nullptr, machine},
        {{}, "", machine},
        {{}, "nine", machine},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words = {"varnel"};
        words.insert(words.end(), c.options.begin(), c.options.end());
        words.insert(words.end(), {"in.y4m", "out.y4m"});
        // These point into the strings of `words`, which must not grow or move from here on.
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        // The 3 are the program's name and the two files: five words mean two option words.
        SCOPED_TRACE(testing::Message() << words.size() - 3 << " option words, VARNEL_THREADS "
                                        << (c.setting ? c.setting : "unset"));
        // Lives to the end of the iteration, so the variable is restored even when the ASSERT
        // below leaves the test early.
        const THREADS_SETTING setting(c.setting);
        optind = 0;  // getopt starts afresh on each command line
        CLI_OPTIONS options;
        std::string error;
        ASSERT_EQ(parse_options(int(argv.size()), argv.data(), &options, &error), PARSED::SESSION)
            << error;
        EXPECT_EQ(options.threads, c.threads);
    }
}

}  // namespace
