#pragma once
// How the process hands freed memory back to the system.

// Keeps memory that is freed in the process for the allocations that follow
// instead of returning the top of the heap to the kernel. The GL driver
// allocates and frees the binned work of every frame; by default the C
// library gives that memory back as soon as 128 KiB lie free at the top of
// its heap, so each frame would fault it in again, page by page. Call once,
// before the first frame; the process then keeps its peak heap for reuse.
void keepFreedHeapMemory();
