// Worker threads, as many as the system gives.

#include "WorkerGroup.h"

#include <new>
#include <system_error>

std::thread makeThread(std::function<void()> work) { return std::thread(std::move(work)); }

WorkerGroup::WorkerGroup(std::size_t count, const std::function<void(std::size_t)>& work, const ThreadMaker& make) {
    try {
        // Reserved first, so that no thread made is lost to a failed push.
        threads.reserve(count);
        for (std::size_t worker = 0; worker < count; ++worker)
            threads.push_back(make([work, worker] { work(worker); }));
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
        // Either way the threads made so far are all there will be.
    }
}

WorkerGroup::~WorkerGroup() {
    for (std::thread& thread : threads) thread.join();
}
