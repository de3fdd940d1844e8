// The texture decode pool: every job is handed back once, whatever order
// the workers finish in, with the image its job made; jobs run side by side.

#include "ImageDecodePool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace {

// A job's image carries its number as its width, so that a mix-up shows.
DecodedImage numbered(std::size_t n) {
    DecodedImage image;
    image.width = static_cast<int>(n);
    return image;
}

TEST(ImageDecodePoolTest, EveryJobIsHandedBackOnceWithItsOwnImage) {
    for (unsigned workers : {1u, 3u, 0u}) {
        SCOPED_TRACE(workers);
        std::vector<ImageDecodePool::Job> jobs;
        for (std::size_t i = 0; i < 40; ++i) jobs.push_back([i] { return numbered(i); });
        ImageDecodePool pool(std::move(jobs), workers);
        std::set<std::size_t> seen;
        std::size_t job = 0;
        DecodedImage image;
        while (pool.next(job, image)) {
            EXPECT_EQ(image.width, static_cast<int>(job));
            EXPECT_TRUE(seen.insert(job).second) << "job " << job << " twice";
        }
        EXPECT_EQ(seen.size(), 40u);
        EXPECT_FALSE(pool.next(job, image)) << "stays done";
    }
}

// Each job waits until all four are running at once, which only a pool of
// four or more threads can bring about.
TEST(ImageDecodePoolTest, JobsRunSideBySide) {
    std::atomic<int> running{0};
    std::vector<ImageDecodePool::Job> jobs(4, [&running] {
        ++running;
        while (running.load() < 4) std::this_thread::yield();
        return DecodedImage{};
    });
    ImageDecodePool pool(std::move(jobs), 4);
    std::size_t job = 0, count = 0;
    DecodedImage image;
    while (pool.next(job, image)) ++count;
    EXPECT_EQ(count, 4u);
}

TEST(ImageDecodePoolTest, NoJobsNoThreadsNothingHandedOut) {
    ImageDecodePool pool({});
    std::size_t job = 0;
    DecodedImage image;
    EXPECT_FALSE(pool.next(job, image));
}

} // namespace
