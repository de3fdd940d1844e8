// Timer queries around the passes of a frame, and the CPU clock beside them.

#include "PassTimer.h"

#include <epoxy/gl.h>

namespace {

// Brackets each pass with an elapsed-time query and clock readings, and each frame with two
// timestamps, then files the results in the log. beginFrame picks the slot that the rest of the
// frame writes to, so it comes first, then measure or skip for the passes, then endFrame. GPU
// results arrive when the ring comes round to their slot again, or in finish; CPU times are logged
// at once.
constexpr double nanosecondsPerMillisecond = 1e6;

double millisecondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace

// 4 slots of 8 queries make 32. skipped takes its size from queries, so queries must stay declared
// before it.
PassTimer::PassTimer(std::size_t framesKept)
    : ring(framesInFlight), queries(framesInFlight * queriesPerSlot), skipped(queries.size(), false),
      times(framesKept) {
    glGenQueries(static_cast<GLsizei>(queries.size()), queries.data());
}

PassTimer::~PassTimer() { glDeleteQueries(static_cast<GLsizei>(queries.size()), queries.data()); }

// The ring is left alone, so frames still in flight are logged in the new log.
void PassTimer::keep(std::size_t framesKept) { times = TimingLog(framesKept); }

// To be called between frames: beginPass and endPass each test gpuTimed, and a change between them
// would leave a query unpaired.
void PassTimer::timeOnGpu(bool on) {
    if (on == gpuTimed)
        return;
    gpuTimed = on;
    if (!on)
        ring.drain();
}

void PassTimer::beginFrame() {
    const Clock::time_point now = Clock::now();
    if (frameStarted)
        times.frameCpu.add(millisecondsBetween(frameStart, now));
    frameStart = now;
    frameStarted = true;
    if (!gpuTimed)
        return;

    const TimingRing::Turn turn = ring.beginFrame();
    // Must come before the slot's queries are issued again, which discards their old results. A
    // frame that is not ready is dropped, as the ring already counts it as read.
    if (turn.dueFrame && resultsReady(turn.slot))
        readSlot(turn.slot);
    slot = turn.slot;
    glQueryCounter(query(slot, passCount), GL_TIMESTAMP);
}

// Applies to the current slot, and the flag stays until beginPass clears it there, so every pass
// should be measured or skipped in each frame.
void PassTimer::skip(Pass pass) { skipped[slot * queriesPerSlot + static_cast<std::size_t>(pass)] = true; }

void PassTimer::beginPass(Pass pass) {
    skipped[slot * queriesPerSlot + static_cast<std::size_t>(pass)] = false;
    if (gpuTimed)
        glBeginQuery(GL_TIME_ELAPSED, query(slot, static_cast<std::size_t>(pass)));
    // Read after the query begins, as endPass reads the clock before ending it, so the query calls
    // stay out of the CPU time.
    passStart = Clock::now();
}

void PassTimer::endPass(Pass pass) {
    times.cpu[static_cast<std::size_t>(pass)].add(millisecondsBetween(passStart, Clock::now()));
    if (gpuTimed)
        glEndQuery(GL_TIME_ELAPSED);
}

void PassTimer::endFrame() {
    if (gpuTimed)
        glQueryCounter(query(slot, passCount + 1), GL_TIMESTAMP);
}

void PassTimer::finish() {
    if (frameStarted)
        times.frameCpu.add(millisecondsBetween(frameStart, Clock::now()));
    // Keeps the next beginFrame from logging the pause since this call as a frame.
    frameStarted = false;
    for (const TimingRing::Pending& pending : ring.drain())
        readSlot(pending.slot);
}

bool PassTimer::resultsReady(std::size_t from) const {
    for (std::size_t i = 0; i < queriesPerSlot; ++i) {
        // A skipped query may never have been begun, and its generated name is then no query
        // object to ask about.
        if (!issued(from, i))
            continue;
        GLuint available = GL_FALSE;
        glGetQueryObjectuiv(query(from, i), GL_QUERY_RESULT_AVAILABLE, &available);
        if (available == GL_FALSE)
            return false;
    }
    return true;
}

// GL_QUERY_RESULT waits for a result that is not there yet; beginFrame asks
// only for results that are.
void PassTimer::readSlot(std::size_t from) {
    GLuint64 result[queriesPerSlot] = {};
    for (std::size_t i = 0; i < queriesPerSlot; ++i)
        if (issued(from, i))
            glGetQueryObjectui64v(query(from, i), GL_QUERY_RESULT, &result[i]);
    for (std::size_t i = 0; i < passCount; ++i)
        if (issued(from, i))
            times.gpu[i].add(static_cast<double>(result[i]) / nanosecondsPerMillisecond);
    // The timestamps are never marked skipped, and their difference takes in the gaps between
    // passes: 5,000,000 ns is 5 ms.
    times.frameGpu.add(static_cast<double>(result[passCount + 1] - result[passCount]) / nanosecondsPerMillisecond);
}
