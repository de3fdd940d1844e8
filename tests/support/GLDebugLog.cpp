// The tests' debug callback of GLDebugLog.h.

#include "GLDebugLog.h"

#include "GLDebug.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace {

// A driver repeats one complaint with other numbers in it (buffer names,
// offsets), so messages are counted by their text without digits.
struct PerformanceKind {
    std::string text;
    std::size_t count;
    std::string firstTest;
};

std::vector<PerformanceKind> performanceKinds;
std::size_t performanceCount = 0;
DebugMessage lastPerformance{};
// Not owned: the one live ExpectedGLErrors registers itself here and its destructor resets this to
// null, which makes onMessage fail tests again.
ExpectedGLErrors* expecting = nullptr;

// With digits erased, "buffer 12 at 64" and "buffer 7 at 128" share the shape "buffer  at " and
// raise one count to 2. Only the first message of a shape stores a test name.
void countPerformanceMessage(DebugMessage m) {
    std::string shape = m.text;
    // The cast is needed because isdigit is undefined for a negative char, which non-ASCII driver
    // text can contain.
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    shape.erase(std::remove_if(shape.begin(), shape.end(), digit), shape.end());
    auto kind = std::find_if(performanceKinds.begin(), performanceKinds.end(),
                             [&](const PerformanceKind& k) { return k.text == shape; });
    if (kind == performanceKinds.end())
        kind = performanceKinds.insert(performanceKinds.end(),
                                       PerformanceKind{shape, 0, m.test.empty() ? "between tests" : m.test});
    ++kind->count;
    ++performanceCount;
    // The move comes last because the shape and the test name above are read from m.
    lastPerformance = std::move(m);
}

// gtest returns null here outside a running test, for instance during global set-up.
std::string runningTest() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info == nullptr ? "" : std::string(info->test_suite_name()) + "." + info->name();
}

void GLAPIENTRY onMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei, const GLchar* message,
                          const void*) {
    DebugMessage m{type, id, debugMessageText(source, type, id, severity, message), runningTest()};
    // Messages of the remaining types, such as portability notes and markers, are dropped.
    if (type == GL_DEBUG_TYPE_ERROR || type == GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR) {
        if (expecting != nullptr)
            expecting->keep(std::move(m));
        else
            ADD_FAILURE() << m.text;
    } else if (type == GL_DEBUG_TYPE_PERFORMANCE) {
        countPerformanceMessage(std::move(m));
    }
}

} // namespace

void installTestDebugLog() {
    glEnable(GL_DEBUG_OUTPUT);
    // Synchronous output runs the callback inside the offending GL call, on its thread. The
    // unlocked globals above and the lookup of the running test depend on that.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(onMessage, nullptr);
}

std::size_t performanceMessageCount() { return performanceCount; }

const DebugMessage& lastPerformanceMessage() { return lastPerformance; }

void printPerformanceMessages(std::ostream& out) {
    out << "GL performance messages: " << performanceCount
        << (performanceKinds.empty() ? "\n" : ", by kind (digits left out):\n");
    for (const PerformanceKind& k : performanceKinds)
        out << "  " << k.count << " x " << k.text << " (first in " << k.firstTest << ")\n";
}

ExpectedGLErrors::ExpectedGLErrors() { expecting = this; }

ExpectedGLErrors::~ExpectedGLErrors() { expecting = nullptr; }
