// The driver's debug messages: in the tests a GL error or undefined
// behaviour fails the test that caused it and performance messages are kept
// for the run's summary; in the program --gl-debug prints each one.

#include "GLDebug.h"

#include "GLDebugLog.h"
#include "GLTest.h"

#include <gtest/gtest-spi.h>

#include <sstream>
#include <string>

namespace {

using GLDebugTest = GLTest;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// A buffer name never generated: binding it is GL_INVALID_OPERATION in a
// core context.
void plantGLError() { glBindBuffer(GL_ARRAY_BUFFER, 0x7fffffff); }

// The length of -1 tells GL that the text is null-terminated. The application source is why these
// messages read "GL application ..." where the driver's own errors read "GL api ...".
void insertMessage(GLenum type, GLuint id, GLenum severity, const char* text) {
    glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, type, id, severity, -1, text);
}

// Gives "Suite.Name", the form in which the log stores a message's test. It needs a running test,
// since current_test_info() is null outside one.
std::string runningTest() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

TEST_F(GLDebugTest, APlantedGLErrorFailsTheTestThatCausedIt) {
    // Passes only on exactly one non-fatal failure containing the substring, which stops at the
    // severity because the id and wording after it are the driver's.
    EXPECT_NONFATAL_FAILURE(
        {
            plantGLError();
            takeGLError();
        },
        "GL api error high");
}

TEST_F(GLDebugTest, UndefinedBehaviourFailsTheTestToo) {
    EXPECT_NONFATAL_FAILURE(
        insertMessage(GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR, 7, GL_DEBUG_SEVERITY_HIGH, "planted undefined behaviour"),
        "GL application undefined-behaviour high 7: planted undefined behaviour");
}

TEST_F(GLDebugTest, AnExpectedErrorIsKeptInsteadOfFailingTheTest) {
    // Has to be in scope before the error is planted, so that the message is collected here and
    // does not fail the test.
    ExpectedGLErrors expected;
    plantGLError();
    EXPECT_EQ(takeGLError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    ASSERT_EQ(expected.messages().size(), 1u);
    EXPECT_EQ(expected.messages()[0].type, static_cast<GLenum>(GL_DEBUG_TYPE_ERROR));
    EXPECT_EQ(expected.messages()[0].text.rfind("GL api error high ", 0), 0u) << expected.messages()[0].text;
    EXPECT_EQ(expected.messages()[0].test, runningTest());
}

TEST_F(GLDebugTest, PerformanceMessagesAreCountedWithTheirTestForTheSummary) {
    // Earlier tests in the same run may already have added messages, so only the difference is
    // checked.
    const std::size_t before = performanceMessageCount();
    insertMessage(GL_DEBUG_TYPE_PERFORMANCE, 8, GL_DEBUG_SEVERITY_MEDIUM, "planted slow path 1");
    insertMessage(GL_DEBUG_TYPE_PERFORMANCE, 8, GL_DEBUG_SEVERITY_MEDIUM, "planted slow path 2");
    insertMessage(GL_DEBUG_TYPE_PORTABILITY, 9, GL_DEBUG_SEVERITY_MEDIUM, "planted portability note");
    ASSERT_EQ(performanceMessageCount(), before + 2) << "only performance messages are counted";
    EXPECT_EQ(lastPerformanceMessage().text, "GL application performance medium 8: planted slow path 2");
    EXPECT_EQ(lastPerformanceMessage().test, runningTest());

    std::ostringstream summary;
    printPerformanceMessages(summary);
    // Messages that differ only in their digits share one line: "medium 8: planted slow path 1"
    // and "... 2" both become "medium : planted slow path ", which leaves two spaces before the
    // bracket.
    EXPECT_NE(summary.str().find("2 x GL application performance medium : planted slow path  (first in " +
                                 runningTest() + ")"),
              std::string::npos)
        << summary.str();
}

TEST_F(GLDebugTest, TheProgramsPrinterWritesEachMessageAsOneLineOnStandardError) {
    CaptureStderr();
    // From here until installTestDebugLog() messages go to the printer, so the planted error is
    // printed and does not fail the test.
    printDebugMessages();
    plantGLError();
    insertMessage(GL_DEBUG_TYPE_OTHER, 9, GL_DEBUG_SEVERITY_NOTIFICATION, "planted note\n");
    installTestDebugLog();
    const std::string printed = GetCapturedStderr();
    // Swapping the message handler leaves GL's error flag set, so the error is still there to
    // take.
    EXPECT_EQ(takeGLError(), static_cast<GLenum>(GL_INVALID_OPERATION));

    // Splits the driver's line, known only by its prefix, from the inserted one, which must match
    // to the last character.
    const std::size_t firstEnd = printed.find('\n');
    ASSERT_NE(firstEnd, std::string::npos) << printed;
    EXPECT_EQ(printed.rfind("GL api error high ", 0), 0u) << printed;
    EXPECT_EQ(printed.substr(firstEnd + 1), "GL application other notification 9: planted note\n")
        << "one line a message, the driver's own newline dropped";
}

} // namespace
