// The C library setting that keeps freed heap memory in the process.

#include "Heap.h"

#include <malloc.h>

void keepFreedHeapMemory() {
    // -1 disables trimming of the heap's top altogether (see mallopt(3)).
    mallopt(M_TRIM_THRESHOLD, -1);
}
