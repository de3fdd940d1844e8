#pragma once
// The light pool emptied around a benchmark's renderer, which the frame
// benchmarks fill with lights of their own.

#include "Lights.h"

// Starts from an empty pool and leaves one behind, around the renderer.
class EmptyPool {
public:
    EmptyPool() { freeAll(); }
    ~EmptyPool() { freeAll(); }
    EmptyPool(const EmptyPool&) = delete;
    EmptyPool& operator=(const EmptyPool&) = delete;

private:
    static void freeAll() {
        while (Light::count > 0)
            Light::findByIndex(Light::count - 1).destroy();
    }
};
