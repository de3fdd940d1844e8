// The texture decode pool: every job is handed back once, whatever order
// the workers finish in and however few of them the system gives, with the
// image its job made; jobs run side by side; a job that throws throws on the
// thread that takes the images.

#include "ImageDecodePool.h"

#include "RefusingThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

// A job's image carries its number as its width, so that a mix-up shows.
DecodedImage numbered(std::size_t n) {
    DecodedImage image;
    image.width = static_cast<int>(n);
    return image;
}

// Four workers asked for, and the system gives all, some or none of them.
TEST(ImageDecodePoolTest, EveryJobIsHandedBackOnceWithItsOwnImage) {
    struct Case {
        unsigned workers;
        std::size_t threadsMade;
    };
    for (const Case c : {Case{1, 1}, Case{3, 3}, Case{0, 64}, Case{4, 2}, Case{4, 1}, Case{4, 0}}) {
        SCOPED_TRACE(std::to_string(c.workers) + " workers, " + std::to_string(c.threadsMade) + " threads made");
        std::vector<ImageDecodePool::Job> jobs;
        for (std::size_t i = 0; i < 40; ++i) jobs.push_back([i] { return numbered(i); });
        ImageDecodePool pool(std::move(jobs), c.workers, refusingAfter(c.threadsMade));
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

// The failing job's own exception, wherever it ran; the pool then goes
// quietly with the other jobs unfinished.
TEST(ImageDecodePoolTest, AJobsExceptionReachesTheCallerOfNext) {
    for (const std::size_t threadsMade : {std::size_t(3), std::size_t(0)}) {
        SCOPED_TRACE(std::to_string(threadsMade) + " threads made");
        std::vector<ImageDecodePool::Job> jobs;
        for (std::size_t i = 0; i < 12; ++i)
            jobs.push_back([i]() -> DecodedImage {
                if (i == 5) throw std::runtime_error("job 5 failed");
                return numbered(i);
            });
        ImageDecodePool pool(std::move(jobs), 3, refusingAfter(threadsMade));
        std::size_t job = 0, handedOut = 0;
        DecodedImage image;
        try {
            while (pool.next(job, image)) ++handedOut;
            ADD_FAILURE() << "every job handed out";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "job 5 failed");
        }
        EXPECT_LT(handedOut, 12u);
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
