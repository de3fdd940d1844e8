// The real program, built with AddressSanitizer, runs a few hundred frames
// and is closed as a window manager closes it; LeakSanitizer then checks the
// whole process at exit, and any leak of ours turns the exit status and
// standard error into its report. The test script keeps the GL driver loaded
// and suppresses only what the X and GL libraries keep (tests/lsan.supp).

#include "Screen.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(LeakTest, RunningAndClosingLeavesNoLeakAndNoSanitizerReport) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "leaks are checked in the DEFERRED_SANITIZE build (build-asan)";
#endif
    const std::unique_ptr<RunningApp> app = startApp();
    ASSERT_TRUE(app);
    // About 90 frames a second on llvmpipe at 800 x 600 with 15 cores, some
    // 20 with two: a few hundred frames either way.
    std::this_thread::sleep_for(std::chrono::seconds(8));
    ASSERT_TRUE(app->process.running()) << "the program stopped on its own";
    const ProcessResult r = app->close(120);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, ::testing::Not(::testing::HasSubstr("Sanitizer")));
    EXPECT_EQ(r.err, "");
}

} // namespace
