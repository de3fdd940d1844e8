// The worker pool behind parallel texture decoding.

#include "ImageDecodePool.h"

#include "WorkerThreads.h"

#include <algorithm>

// Workers claim job numbers in ascending order under the mutex, decode with it released, and
// append each image to a shared list that next() waits on and empties. The pool never has more
// threads than jobs: 3 jobs with 8 workers start 3. next() expects one calling thread, since it
// counts an image as handed out only after its wait.
ImageDecodePool::ImageDecodePool(std::vector<Job> jobsToRun, unsigned workers) : jobs(std::move(jobsToRun)) {
    const std::size_t count = std::min<std::size_t>(jobs.size(), workers == 0 ? machineThreads() : workers);
    threads.reserve(count);
    for (std::size_t i = 0; i < count; ++i) threads.emplace_back([this] { work(); });
}

ImageDecodePool::~ImageDecodePool() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    // The mutex is free by now: workers still need it to store a last image and see the flag.
    for (std::thread& thread : threads) thread.join();
}

void ImageDecodePool::work() {
    for (;;) {
        std::size_t job;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (stopping || nextToStart == jobs.size())
                return;
            job = nextToStart++;
        }
        DecodedImage image = jobs[job]();
        {
            const std::lock_guard<std::mutex> lock(mutex);
            finished.emplace_back(job, std::move(image));
        }
        finishedOne.notify_one();
    }
}

bool ImageDecodePool::next(std::size_t& job, DecodedImage& image) {
    std::unique_lock<std::mutex> lock(mutex);
    if (handedOut == jobs.size())
        return false;
    finishedOne.wait(lock, [this] { return !finished.empty(); });
    // The newest image leaves first, so callers must go by the job number.
    job = finished.back().first;
    image = std::move(finished.back().second);
    finished.pop_back();
    ++handedOut;
    return true;
}
