#pragma once
// The time each pass of a frame takes on the GPU (timer queries, read a few
// frames late so that reading never stalls) and on the CPU (the calls that
// issue it), kept in a TimingLog.

#include "FrameTimings.h"

#include <chrono>
#include <cstddef>
#include <vector>

// Holds GL query objects: it needs a current context from construction to
// destruction, and is neither copied nor moved (a copy would delete the
// queries twice).
class PassTimer {
public:
    // Frames between issuing a frame's queries and reading them, plus one.
    static constexpr std::size_t framesInFlight = 4;

    // Keeps the times of the last `framesKept` frames.
    explicit PassTimer(std::size_t framesKept = 300);
    ~PassTimer();
    PassTimer(const PassTimer&) = delete;
    PassTimer& operator=(const PassTimer&) = delete;

    // Starts the log afresh, keeping the last `framesKept` frames.
    void keep(std::size_t framesKept);
    // Whether frames from the next one on are timed on the GPU too (as they
    // are from construction): the queries and their reads cost the driver
    // work, so they run only while someone reads the times. Turned off, it
    // forgets the frames still in flight; turned on, it starts afresh.
    void timeOnGpu(bool on);

    // Reads back the frame whose queries this one's reuse, when the GPU has
    // them all (a frame it has not finished is left out, never waited for),
    // and marks the frame's start on both clocks.
    void beginFrame();
    // Runs `draw`, timed as `pass`. Passes do not nest.
    template <typename Draw> void measure(Pass pass, Draw&& draw) {
        beginPass(pass);
        draw();
        endPass(pass);
    }
    // A pass with nothing to do this frame: it gets no sample. A timer query
    // around no work is not zero on every driver (llvmpipe's takes in the
    // end of the work before it), so an empty pass is not timed at all.
    void skip(Pass pass);
    // Marks the end of the frame's passes on the GPU.
    void endFrame();
    // Reads every frame still in flight, waiting for the GPU where it must,
    // and ends the last frame's CPU time here.
    void finish();

    const TimingLog& log() const { return times; }

private:
    using Clock = std::chrono::steady_clock;
    // Per slot: one GL_TIME_ELAPSED query per pass, then the GL_TIMESTAMPs
    // of the frame's start and end.
    static constexpr std::size_t queriesPerSlot = passCount + 2;

    void beginPass(Pass pass);
    void endPass(Pass pass);
    unsigned int query(std::size_t slot, std::size_t index) const { return queries[slot * queriesPerSlot + index]; }
    bool issued(std::size_t slot, std::size_t index) const { return !skipped[slot * queriesPerSlot + index]; }
    bool resultsReady(std::size_t slot) const;
    void readSlot(std::size_t slot);

    TimingRing ring;
    std::vector<unsigned int> queries;
    std::vector<bool> skipped; // per query, in the frame that last used its slot
    TimingLog times;
    std::size_t slot = 0;
    bool gpuTimed = true;
    bool frameStarted = false;
    Clock::time_point frameStart;
    Clock::time_point passStart;
};
