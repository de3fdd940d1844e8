// The worker pool behind parallel texture decoding.

#include "ImageDecodePool.h"

#include "WorkerThreads.h"

#include <algorithm>

// Workers claim job numbers in ascending order under the mutex, decode with it released, and push
// the outcome onto finished, from which next() takes it on the caller's thread. An image and an
// exception travel the same way, so a failed job is handed out like the others. The mutex guards
// nextToStart, handedOut, stopping and finished.
ImageDecodePool::ImageDecodePool(std::vector<Job> jobsToRun, unsigned workerCount, const ThreadMaker& make)
    : jobs(std::move(jobsToRun)), finished(roomFor(jobs.size())),
      workers(std::min<std::size_t>(jobs.size(), workerCount == 0 ? machineThreads() : workerCount),
              [this](std::size_t) { work(); }, make) {}

// Every job's result has its place from the start, so that handing one in
// allocates nothing and cannot throw on a worker thread.
std::vector<ImageDecodePool::Finished> ImageDecodePool::roomFor(std::size_t jobCount) {
    std::vector<Finished> results;
    results.reserve(jobCount);
    return results;
}

ImageDecodePool::~ImageDecodePool() {
    // The lock ends with this body, before the members are destroyed, so workers can still take
    // the mutex to finish while they are being joined.
    const std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
}

void ImageDecodePool::work() {
    for (std::size_t job; claim(job);) decode(job);
}

bool ImageDecodePool::claim(std::size_t& job) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (stopping || nextToStart == jobs.size())
        return false;
    job = nextToStart++;
    return true;
}

void ImageDecodePool::decode(std::size_t job) {
    Finished done{job, DecodedImage{}, nullptr};
    try {
        done.image = jobs[job]();
    } catch (...) {
        done.failure = std::current_exception();
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        finished.push_back(std::move(done));
    }
    finishedOne.notify_one();
}

bool ImageDecodePool::next(std::size_t& job, DecodedImage& image) {
    // Without workers each call decodes one job here first, so the wait below finds a result
    // instead of blocking forever.
    if (workers.size() == 0) {
        std::size_t here;
        if (claim(here)) decode(here);
    }
    std::unique_lock<std::mutex> lock(mutex);
    if (handedOut == jobs.size())
        return false;
    finishedOne.wait(lock, [this] { return !finished.empty(); });
    Finished done = std::move(finished.back());
    finished.pop_back();
    // Counted before the rethrow, so a caller that catches the failure can go on calling until
    // false.
    ++handedOut;
    if (done.failure) std::rethrow_exception(done.failure);
    job = done.job;
    image = std::move(done.image);
    return true;
}
