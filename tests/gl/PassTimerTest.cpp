// The pass timer against a real context: GPU times come back no sooner than
// the ring lets them, never before the driver has them, every frame's once
// the run finishes, and CPU times at once; the log keeps only the frames it
// was asked to.

#include "PassTimer.h"

#include "GLRecorder.h"
#include "GLTest.h"
#include "PlantedEntryPoint.h"

#include <epoxy/gl.h>

namespace {

// A frame of every pass, each a clear of the bound framebuffer, which the
// driver has to carry out for its query to end.
void timedFrame(PassTimer& timer) {
    timer.beginFrame();
    for (std::size_t pass = 0; pass < passCount; ++pass)
        timer.measure(static_cast<Pass>(pass), [] { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); });
    timer.endFrame();
}

class PassTimerTest : public GLTest {};

// Each frame finished before the next, as a swap of a window at the latest
// does: every frame's results are there when they fall due.
TEST_F(PassTimerTest, GpuTimesComeFramesLateAndAllOfThemAtTheEnd) {
    PassTimer timer;
    const std::size_t frames = 10;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        timedFrame(timer);
        glFinish();
        for (std::size_t pass = 0; pass < passCount; ++pass) {
            // Frame f reads frame f - framesInFlight as it begins.
            const std::size_t due = frame < PassTimer::framesInFlight ? 0 : frame + 1 - PassTimer::framesInFlight;
            EXPECT_EQ(timer.log().gpu[pass].size(), due)
                << "frame " << frame << ": read before the frames in flight were drawn, or not when due";
            EXPECT_EQ(timer.log().cpu[pass].size(), frame + 1) << "the CPU's time is known at once";
        }
    }
    EXPECT_EQ(timer.log().frameCpu.size(), frames - 1) << "a frame's CPU time ends where the next begins";

    timer.finish();
    for (std::size_t pass = 0; pass < passCount; ++pass) {
        EXPECT_EQ(timer.log().gpu[pass].size(), frames) << passName(static_cast<Pass>(pass));
        for (double ms : timer.log().gpu[pass].values())
            EXPECT_GE(ms, 0.0);
    }
    EXPECT_EQ(timer.log().frameGpu.size(), frames);
    EXPECT_EQ(timer.log().frameCpu.size(), frames);
    for (double ms : timer.log().frameGpu.values())
        EXPECT_GT(ms, 0.0) << "the frame's timestamps are not in order";
}

// Frames the driver has not finished when they fall due are left out rather
// than waited for; the end of the run waits for those still in flight.
TEST_F(PassTimerTest, AFrameNotFinishedWhenDueIsLeftOutAndTheEndWaitsForTheRest) {
    PassTimer timer;
    const std::size_t frames = 12;
    for (std::size_t frame = 0; frame < frames; ++frame)
        timedFrame(timer);
    const std::size_t readWhenDue = timer.log().frameGpu.size();
    EXPECT_LE(readWhenDue, frames - PassTimer::framesInFlight);
    timer.finish();
    EXPECT_EQ(timer.log().frameGpu.size(), readWhenDue + PassTimer::framesInFlight);
    for (std::size_t pass = 0; pass < passCount; ++pass)
        EXPECT_EQ(timer.log().gpu[pass].size(), timer.log().frameGpu.size());
}

// A driver that is always frames behind: no query's result is available
// until the run's end asks for it.
void GLAPIENTRY plantedQueryObject(GLuint query, GLenum pname, GLuint* value) {
    static const auto realQuery = driverEntryPoint<PFNGLGETQUERYOBJECTUIVPROC>("glGetQueryObjectuiv");
    if (pname == GL_QUERY_RESULT_AVAILABLE) {
        *value = GL_FALSE;
        return;
    }
    realQuery(query, pname, value);
}

// Whatever the GPU's pace, a result not reported available is not read
// while frames are drawn (reading it would wait for the GPU); its slot is
// reused, so only the frames in flight at the end are read.
TEST_F(PassTimerTest, AResultTheDriverDoesNotReportAvailableIsNeverReadWhenDue) {
    PassTimer timer;
    const std::size_t frames = 12;
    {
        const PlantedEntryPoint planted(glGetQueryObjectuiv, plantedQueryObject);
        for (std::size_t frame = 0; frame < frames; ++frame) {
            timedFrame(timer);
            glFinish();
        }
        EXPECT_EQ(timer.log().frameGpu.size(), 0u);
        for (std::size_t pass = 0; pass < passCount; ++pass) EXPECT_EQ(timer.log().gpu[pass].size(), 0u);
    }
    timer.finish();
    EXPECT_EQ(timer.log().frameGpu.size(), PassTimer::framesInFlight);
}

TEST_F(PassTimerTest, KeepsTheFramesItWasAskedToFromTheRestart) {
    PassTimer timer;
    for (int frame = 0; frame < 6; ++frame)
        timedFrame(timer);
    timer.finish();
    timer.keep(3);
    EXPECT_TRUE(timer.log().frameGpu.empty()) << "keep starts the log afresh";
    for (int frame = 0; frame < 8; ++frame)
        timedFrame(timer);
    timer.finish();
    for (std::size_t pass = 0; pass < passCount; ++pass) {
        EXPECT_EQ(timer.log().gpu[pass].size(), 3u);
        EXPECT_EQ(timer.log().cpu[pass].size(), 3u);
    }
    EXPECT_EQ(timer.log().frameGpu.size(), 3u);
}

// Off, the timer makes no query call and reads none, while the CPU times go
// on; frames in flight when it went off are forgotten. On again, it times
// every frame as a timer that was never off does.
TEST_F(PassTimerTest, OffItIssuesAndReadsNoQueriesAndOnAgainItTimesAsBefore) {
    PassTimer timer;
    timedFrame(timer);
    timer.timeOnGpu(false);
    {
        GLRecorder rec;
        for (int frame = 0; frame < 6; ++frame)
            timedFrame(timer);
        timer.finish();
        for (const char* call : {"glBeginQuery", "glEndQuery", "glQueryCounter", "glGetQueryObjectuiv",
                                 "glGetQueryObjectui64v"})
            EXPECT_EQ(rec.count(call), 0u) << call;
    }
    EXPECT_EQ(timer.log().frameGpu.size(), 0u) << "the frame in flight when it went off";
    for (std::size_t pass = 0; pass < passCount; ++pass)
        EXPECT_EQ(timer.log().cpu[pass].size(), 7u);

    timer.keep(300);
    timer.timeOnGpu(true);
    for (int frame = 0; frame < 6; ++frame) {
        timedFrame(timer);
        glFinish();
    }
    timer.finish();
    EXPECT_EQ(timer.log().frameGpu.size(), 6u);
    for (std::size_t pass = 0; pass < passCount; ++pass)
        EXPECT_EQ(timer.log().gpu[pass].size(), 6u);
}

} // namespace
