#pragma once
// Counts what the process allocates while a count is open, the libraries'
// allocations included, so that a test or a fuzzer can hold a piece of code
// to a memory budget.

#include "Uncopyable.h"

#include <cstddef>

// Every byte asked of malloc, calloc and realloc from construction on, by
// any code of the process: freeing gives nothing back, so the count is at
// least the peak. In a sanitizer build the sanitizer's allocator reports
// the requests; otherwise this binary's own malloc, calloc and realloc
// note them and pass them on to the C library's. One count at a time.
class AllocationCount : Uncopyable {
public:
    AllocationCount();
    ~AllocationCount();

    std::size_t bytes() const;
    std::size_t largest() const; // the largest single request
};
