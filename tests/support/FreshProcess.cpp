// The child-process checks of FreshProcess.h.

#include "FreshProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

void ChildChecks::operator()(bool ok, const char* what) {
    if (ok)
        return;
    std::fprintf(stderr, "failed: %s\n", what);
    ++failures;
}

void expectSucceedsInFreshProcess(const std::function<int()>& child) {
    // "fast" would fork this process, with everything earlier tests did to
    // it; "threadsafe" starts the binary anew and runs only this test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(child()), ::testing::ExitedWithCode(0), "");
}
