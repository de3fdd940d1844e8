// The worker count follows the CPUs the process may run on, as taskset or a
// container's CPU set leaves them.

#include "WorkerThreads.h"

#include <gtest/gtest.h>

#include <sched.h>

namespace {

// The first `count` CPUs of `allowed`.
cpu_set_t firstCpus(const cpu_set_t& allowed, int count) {
    cpu_set_t kept;
    CPU_ZERO(&kept);
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < count; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &kept);
            ++n;
        }
    return kept;
}

TEST(WorkerThreadsTest, OnePerCpuTheProcessMayRunOn) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const int all = CPU_COUNT(&allowed);
    EXPECT_EQ(machineThreads(), unsigned(all));
    if (all < 3) GTEST_SKIP() << "fewer than three CPUs to confine the test to";
    for (int count : {1, 2}) {
        const cpu_set_t confined = firstCpus(allowed, count);
        ASSERT_EQ(sched_setaffinity(0, sizeof confined, &confined), 0);
        EXPECT_EQ(machineThreads(), unsigned(count));
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(machineThreads(), unsigned(all));
}

} // namespace
