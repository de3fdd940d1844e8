#pragma once
// Images decoded on worker threads and handed back, one by one, as they
// finish. No GL: the thread that takes them uploads them.

#include "ImageFile.h"
#include "WorkerGroup.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

class ImageDecodePool {
public:
    using Job = std::function<DecodedImage()>;

    // Starts decoding at once, on min(jobs, workers) threads, or on as many
    // of them as `make` gives; workers 0 means machineThreads(). Where it
    // gives none, next() decodes on the calling thread.
    explicit ImageDecodePool(std::vector<Job> jobs, unsigned workers = 0, const ThreadMaker& make = makeThread);
    // Waits for the jobs under way; the ones not yet started are dropped.
    ~ImageDecodePool();
    ImageDecodePool(const ImageDecodePool&) = delete;
    ImageDecodePool& operator=(const ImageDecodePool&) = delete;

    // Waits for the next finished job and gives its number and image; false
    // once every job has been handed out. A job that threw rethrows here,
    // on the calling thread, when its turn to be handed out comes.
    bool next(std::size_t& job, DecodedImage& image);

    std::size_t jobCount() const { return jobs.size(); }

private:
    struct Finished {
        std::size_t job;
        DecodedImage image;
        std::exception_ptr failure;
    };

    static std::vector<Finished> roomFor(std::size_t jobCount);
    void work();
    // Takes the next job not yet started; false when there is none or the
    // pool is going.
    bool claim(std::size_t& job);
    void decode(std::size_t job);

    std::vector<Job> jobs;
    std::mutex mutex;
    std::condition_variable finishedOne;
    std::size_t nextToStart = 0;
    std::size_t handedOut = 0;
    bool stopping = false;
    std::vector<Finished> finished;
    // Last, so that its threads are joined before what they use goes.
    WorkerGroup workers;
};
