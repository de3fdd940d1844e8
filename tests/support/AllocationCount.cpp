// The allocation count of AllocationCount.h: sanitizer hooks in a sanitizer
// build, the allocation functions replaced otherwise.

#include "AllocationCount.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<bool> counting{false};
std::atomic<std::size_t> total{0};
std::atomic<std::size_t> biggest{0};

// Called inside the allocator: no allocation, no lock.
void note(std::size_t size) {
    if (!counting.load(std::memory_order_relaxed))
        return;
    total.fetch_add(size, std::memory_order_relaxed);
    std::size_t seen = biggest.load(std::memory_order_relaxed);
    while (size > seen && !biggest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
#define DEFERRED_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DEFERRED_SANITIZER_ALLOCATOR 1
#endif
#endif

#ifdef DEFERRED_SANITIZER_ALLOCATOR

// The sanitizer's own allocator cannot be replaced, but it reports every
// allocation to hooks (declared here: GCC ships no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                          void (*)(const volatile void*));

namespace {

void onMalloc(const volatile void*, std::size_t size) { note(size); }
void onFree(const volatile void*) {}

void startCounting() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    (void)installed;
}

} // namespace

#else

// glibc's allocator under its other names, which the replacements below
// pass every request on to; free is left as it is.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);

void* malloc(std::size_t size) noexcept {
    note(size);
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    std::size_t bytes = 0;
    note(__builtin_mul_overflow(count, size, &bytes) ? ~std::size_t{0} : bytes);
    return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) noexcept {
    note(size);
    return __libc_realloc(block, size);
}
}

namespace {

void startCounting() {}

} // namespace

#endif

AllocationCount::AllocationCount() {
    startCounting();
    total = 0;
    biggest = 0;
    counting = true;
}

AllocationCount::~AllocationCount() { counting = false; }

std::size_t AllocationCount::bytes() const { return total.load(); }

std::size_t AllocationCount::largest() const { return biggest.load(); }
