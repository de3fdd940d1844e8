// How many worker threads the machine offers this process.

#include "WorkerThreads.h"

#include <sched.h>

#include <thread>

unsigned machineThreads() {
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
        const int count = CPU_COUNT(&cpus);
        if (count > 0) return unsigned(count);
    }
    const unsigned online = std::thread::hardware_concurrency();
    return online > 0 ? online : 1;
}
