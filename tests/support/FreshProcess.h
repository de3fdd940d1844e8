#pragma once
// Checks that only a process of their own can make: what the first upload
// or the first render of a process does, what is left at exit. The test
// re-executes its binary with only itself (gtest's threadsafe death-test
// style) and runs the checks in that child, which says on standard error
// what failed and ends with status 0 only if nothing did.

#include <functional>

// The checks of one child; each failure is printed as "failed: WHAT".
class ChildChecks {
public:
    void operator()(bool ok, const char* what);
    // The child's exit status: 0 when every check held, else 1.
    int status() const { return failures == 0 ? 0 : 1; }

private:
    int failures = 0;
};

// Runs `child` in a fresh process and fails the test unless that process
// exits with status 0; the failure shows what the child printed.
void expectSucceedsInFreshProcess(const std::function<int()>& child);
