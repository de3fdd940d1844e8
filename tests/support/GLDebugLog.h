#pragma once
// The GL tests' KHR_debug callback. A message of type error or undefined
// behaviour fails the test that was running when the driver sent it (output
// is synchronous, so that is the test whose call caused it); performance
// messages are kept, with their test, for the run's summary.

#include "Uncopyable.h"

#include <epoxy/gl.h>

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

// The performance messages of the run so far.
const std::vector<DebugMessage>& performanceMessages();
// Their summary, one line a message, for the end of the run.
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
