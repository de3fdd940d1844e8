#pragma once
// Worker threads, as many as the system gives.

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

// Makes a thread that runs `work`, or throws (std::system_error where the
// system refuses one, std::bad_alloc where its state cannot be allocated).
using ThreadMaker = std::function<std::thread(std::function<void()> work)>;
std::thread makeThread(std::function<void()> work);

// Up to `count` threads running work(0), work(1), ..., as many as `make`
// gives: the first thread it cannot make ends the starting, so work shared
// out as the threads ask for it must also get done by fewer threads, down to
// none. Joins them all when it goes; a thread left joinable would end the
// program.
class WorkerGroup {
public:
    WorkerGroup(std::size_t count, const std::function<void(std::size_t worker)>& work,
                const ThreadMaker& make = makeThread);
    ~WorkerGroup();
    WorkerGroup(const WorkerGroup&) = delete;
    WorkerGroup& operator=(const WorkerGroup&) = delete;

    // How many threads were made.
    std::size_t size() const { return threads.size(); }

private:
    std::vector<std::thread> threads;
};
