#pragma once
// The GL tests' KHR_debug callback. A message of type error or undefined
// behaviour fails the test that was running when the driver sent it (output
// is synchronous, so that is the test whose call caused it); performance
// messages are counted by kind, with the first test of each, for the run's
// summary.

#include "Uncopyable.h"

#include <epoxy/gl.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

struct DebugMessage {
    GLenum type;
    GLuint id;
    std::string text; // as debugMessageText gives it
    std::string test; // Suite.Name of the test that was running, or "" between tests
};

// Turns on synchronous debug output in the current (debug) context with the
// tests' callback.
void installTestDebugLog();

// How many performance messages the run has had so far, and the last of
// them. Each is counted by its kind as it comes rather than kept, so that a
// long run's log does not grow with its frames.
std::size_t performanceMessageCount();
const DebugMessage& lastPerformanceMessage();
// Their summary, one line a kind, for the end of the run.
void printPerformanceMessages(std::ostream& out);

// While alive, error and undefined-behaviour messages are kept here instead
// of failing the test: for a test that provokes a GL error on purpose. One
// at a time.
class ExpectedGLErrors : Uncopyable {
public:
    ExpectedGLErrors();
    ~ExpectedGLErrors();

    const std::vector<DebugMessage>& messages() const { return kept; }
    void keep(DebugMessage message) { kept.push_back(std::move(message)); }

private:
    std::vector<DebugMessage> kept;
};
