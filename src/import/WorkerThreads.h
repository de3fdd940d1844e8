#pragma once
// How many worker threads the machine offers this process.

// The CPUs this process may run on (its affinity mask, so that a process
// confined by taskset or a container's CPU set sizes its workers to what it
// has), at least 1.
unsigned machineThreads();
