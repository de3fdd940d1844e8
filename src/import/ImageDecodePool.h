#pragma once
// Images decoded on worker threads and handed back, one by one, as they
// finish. No GL: the thread that takes them uploads them.

#include "ImageFile.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class ImageDecodePool {
public:
    using Job = std::function<DecodedImage()>;

    // Starts decoding at once, on min(jobs, workers) threads; workers 0
    // means machineThreads().
    explicit ImageDecodePool(std::vector<Job> jobs, unsigned workers = 0);
    // Waits for the jobs under way; the ones not yet started are dropped.
    ~ImageDecodePool();
    ImageDecodePool(const ImageDecodePool&) = delete;
    ImageDecodePool& operator=(const ImageDecodePool&) = delete;

    // Waits for the next finished job and gives its number and image; false
    // once every job has been handed out.
    bool next(std::size_t& job, DecodedImage& image);

    std::size_t jobCount() const { return jobs.size(); }

private:
    void work();

    std::vector<Job> jobs;
    std::mutex mutex;
    std::condition_variable finishedOne;
    std::size_t nextToStart = 0;
    std::size_t handedOut = 0;
    bool stopping = false;
    std::vector<std::pair<std::size_t, DecodedImage>> finished;
    std::vector<std::thread> threads;
};
