// The machine's worker count for the one-thread baseline: one, so that the
// import parses as it did before it went onto worker threads.

#include "WorkerThreads.h"

unsigned machineThreads() { return 1; }
