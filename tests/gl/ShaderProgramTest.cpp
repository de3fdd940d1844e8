// ShaderProgram itself: the logs it prints, what it does with a missing or
// broken source, readFile, and its cache of uniform locations.

#include "Shader.h"

#include "GLDebugLog.h"
#include "GLRecorder.h"
#include "GLTest.h"
#include "PipelinePrograms.h"
#include "TestPaths.h"
#include "TestPrograms.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Among the test artefacts, where the build directory keeps it apart from
// other checkouts' runs.
std::string writeTemp(const std::string& name, const std::string& text) {
    const std::string path = artefactPath("shader-test-" + name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the caller can open the path. Binary mode keeps line endings as given.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

using ShaderTest = GLTest;

// The expected text is not spelled out, since it differs between drivers. A probe shader compiled
// straight through GL supplies the reference log, and what load() and link() print is compared
// with it or with the program's own log.
TEST_F(ShaderTest, CompileAndLinkLogsArePrintedRaw) {
    const std::string broken = "#version 460 core\nvoid main() { gl_Position = undeclared; }\n";
    const std::string path = writeTemp("broken.vert", broken);
    // The debug output reports the failed compiles and the refused use.
    ExpectedGLErrors refused;

    // What the driver itself says about this source, fetched directly.
    GLuint probe = glCreateShader(GL_VERTEX_SHADER);
    const char* text = broken.c_str();
    glShaderSource(probe, 1, &text, nullptr);
    glCompileShader(probe);
    GLint length = 0;
    glGetShaderiv(probe, GL_INFO_LOG_LENGTH, &length);
    // The length counts the terminating null, so 1 would mean an empty log. Stopping here keeps
    // the later comparison from passing on two empty strings.
    ASSERT_GT(length, 1);
    std::string driverLog(static_cast<std::size_t>(length), '\0');
    glGetShaderInfoLog(probe, length, nullptr, driverLog.data());
    // Cuts the null that GL wrote inside the string: a three-character log reports length 4, fills
    // four characters and is trimmed to 3. Untrimmed, it would never equal the captured output.
    driverLog.resize(std::strlen(driverLog.c_str()));
    glDeleteShader(probe);

    ShaderProgram program;
    CaptureStdout();
    program.load(GL_VERTEX_SHADER, path.c_str());
    const std::string compileOut = GetCapturedStdout();
    EXPECT_EQ(compileOut, driverLog) << "no prefix, no added newline";

    GLint attached = 0;
    glGetProgramiv(program.handler, GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 1) << "attached even though it did not compile";

    // Created after load(), so the calls it holds are those of link() alone.
    GLRecorder rec;
    CaptureStdout();
    program.link();
    const std::string linkOut = GetCapturedStdout();
    const auto uses = rec.named("glUseProgram");
    ASSERT_EQ(uses.size(), 1u) << "use() even after a failed link";
    EXPECT_EQ(uses[0].i(0), program.handler);
    // GL itself refuses to make an unlinked program current.
    EXPECT_EQ(takeGLError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // back() on an empty list is undefined, hence an assertion rather than an expectation. The
    // failed compiles come earlier in the list; the refused glUseProgram is the last error raised,
    // so its message is the last one.
    ASSERT_FALSE(refused.messages().empty());
    EXPECT_EQ(refused.messages().back().type, static_cast<GLenum>(GL_DEBUG_TYPE_ERROR));
    EXPECT_NE(refused.messages().back().text.find("GL api error"), std::string::npos) << refused.messages().back().text;
    EXPECT_EQ(programInt(program.handler, GL_LINK_STATUS), GL_FALSE);
    GLint linkLength = 0;
    glGetProgramiv(program.handler, GL_INFO_LOG_LENGTH, &linkLength);
    // GL reports length 0 when there is no log. The buffer then still holds one null, the trim
    // leaves an empty string, and the next expectation fails with a readable result.
    std::string linkLog(static_cast<std::size_t>(std::max(linkLength, 1)), '\0');
    glGetProgramInfoLog(program.handler, linkLength, nullptr, linkLog.data());
    linkLog.resize(std::strlen(linkLog.c_str()));
    EXPECT_FALSE(linkLog.empty());
    EXPECT_EQ(linkOut, linkLog);
}

TEST_F(ShaderTest, MissingSourceCompilesAsEmptyAndLinkStillUsesTheProgram) {
    const char* missing = "/nonexistent/deferred/none.frag";
    EXPECT_EQ(readFile(missing), "");

    ShaderProgram program;
    // Unlike in the test above, recording starts before load(), so the counts below cover loading
    // and linking together.
    GLRecorder rec;
    CaptureStdout();
    ExpectedGLErrors refusedUse;
    program.load(GL_VERTEX_SHADER, missing);
    program.link();
    const std::string printed = GetCapturedStdout();
    EXPECT_NE(printed, "") << "the driver's complaint about an empty stage is passed on";
    EXPECT_EQ(rec.count("glShaderSource"), 1u);
    EXPECT_EQ(rec.count("glAttachShader"), 1u);
    EXPECT_EQ(rec.count("glDeleteShader"), 1u) << "flagged for deletion, kept alive by the program";
    EXPECT_EQ(programInt(program.handler, GL_ATTACHED_SHADERS), 1);
    // The order needs its own check: glUseProgram before glLinkProgram would be refused with the
    // same error, so the error code below could not tell the two apart.
    EXPECT_EQ(rec.sequence({"glLinkProgram", "glUseProgram"}),
              (std::vector<std::string>{"glLinkProgram", "glUseProgram"}));
    EXPECT_EQ(rec.named("glUseProgram").at(0).i(0), program.handler);
    // The empty stage does not link, and GL refuses to use an unlinked program.
    EXPECT_EQ(programInt(program.handler, GL_LINK_STATUS), GL_FALSE);
    EXPECT_EQ(takeGLError(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

TEST_F(ShaderTest, ReadFileReturnsTheBytesAsTheyAre) {
    // The carriage return, the tab and the missing last newline would each show up a reader that
    // translates line endings, splits on whitespace or rebuilds the text line by line.
    const std::string text = "line one\r\nline two\twithout a final newline";
    EXPECT_EQ(readFile(writeTemp("plain.txt", text).c_str()), text);
    EXPECT_EQ(readFile(writeTemp("empty.txt", "").c_str()), "");
    // Differs from a missing file: on Linux a directory can be opened for reading, and it is the
    // read that fails.
    EXPECT_EQ(readFile(std::filesystem::temp_directory_path().c_str()), "") << "a directory reads as nothing";
}

TEST(ShaderSource, ALibraryIsSplicedWhereItIsNamedWithItsOwnLineNumbers) {
    ScratchDir dir("shader-source");
    std::ofstream(dir.file("lib.glsl")) << "float half(float x) { return 0.5 * x; }"; // no final newline
    std::ofstream(dir.file("main.frag")) << "#version 460 core\n"
                                            "  #  pragma  library  \"lib.glsl\"  \n"
                                            "#pragma library \"none.glsl\"\n"
                                            "void main() {}\n";
    const ShaderSource source = readShaderSource(dir.file("main.frag").c_str());
    EXPECT_EQ(source.text, "#version 460 core\n"
                           "#line 1 1\n"
                           "float half(float x) { return 0.5 * x; }\n"
                           "#line 3 0\n"
                           "#line 1 2\n"
                           "#line 4 0\n"
                           "void main() {}\n");
    EXPECT_EQ(source.libraries, (std::vector<std::string>{dir.file("lib.glsl"), dir.file("none.glsl")}))
        << "a missing library is spliced in empty, still numbered";

    const std::string plain = "#version 460 core\r\n#pragma optimize(on)\nvoid main() {}";
    std::ofstream(dir.file("plain.frag"), std::ios::binary) << plain;
    const ShaderSource unchanged = readShaderSource(dir.file("plain.frag").c_str());
    EXPECT_EQ(unchanged.text, plain) << "without libraries the bytes are the file's";
    EXPECT_TRUE(unchanged.libraries.empty());
}

TEST_F(ShaderTest, ALogOfAStageWithLibrariesNamesTheirSourceStringsAndLines) {
    ScratchDir dir("shader-library-log");
    std::ofstream(dir.file("lib.glsl")) << "// a library\n\nfloat broken() { return undeclaredInLibrary; }\n";
    std::ofstream(dir.file("main.frag")) << "#version 460 core\n"
                                            "#pragma library \"lib.glsl\"\n"
                                            "out vec4 colour;\n"
                                            "\n"
                                            "void main() {\n"
                                            "    colour = vec4(undeclaredInMain);\n"
                                            "}\n";
    ExpectedGLErrors failedCompile;
    ShaderProgram program;
    CaptureStdout();
    program.load(GL_FRAGMENT_SHADER, dir.file("main.frag").c_str());
    const std::string printed = GetCapturedStdout();
    const std::string legend = dir.file("lib.glsl") + " is source string 1 of " + dir.file("main.frag") + "\n";
    EXPECT_EQ(printed.substr(0, legend.size()), legend);
    EXPECT_NE(printed.find("1:3("), std::string::npos) << "the library's own line 3:\n" << printed;
    EXPECT_NE(printed.find("0:6("), std::string::npos) << "the main file's own line 6:\n" << printed;
}

// Any linked program with uniforms and a block will do; the bulb program is
// the smallest of the pipeline's.
using BulbProgramTest = PipelineProgramTest<makeBulbProgram>;

TEST_F(BulbProgramTest, ANameReusingOneBufferIsLookedUpByItsText) {
    const GLint model = glGetUniformLocation(program.handler, "model");
    const GLint colour = glGetUniformLocation(program.handler, "lightColour");
    // With equal locations, or both -1, a stale cached answer would look correct.
    ASSERT_NE(model, colour);

    char name[32];
    std::strcpy(name, "model");
    EXPECT_EQ(program.getUniformLoc(name), static_cast<unsigned>(model));
    // Same address, new text: a cache keyed by the pointer would answer with the location of
    // "model" here.
    std::strcpy(name, "lightColour");
    EXPECT_EQ(program.getUniformLoc(name), static_cast<unsigned>(colour)) << "stale answer for a reused buffer";

    // Both names are cached by now, so any query recorded from here on is a cache miss.
    GLRecorder rec;
    EXPECT_EQ(program.getUniformLoc("model"), static_cast<unsigned>(model));
    std::string heap = "lightColour";
    EXPECT_EQ(program.getUniformLoc(heap.c_str()), static_cast<unsigned>(colour));
    EXPECT_EQ(rec.count("glGetUniformLocation"), 0u) << "same text, other address: cached";

    // GL's -1 for an unknown name, converted to unsigned.
    EXPECT_EQ(program.getUniformLoc("no_such_uniform"), 0xFFFFFFFFu);
    EXPECT_EQ(program.getUniformLoc("no_such_uniform"), 0xFFFFFFFFu);
    EXPECT_EQ(rec.count("glGetUniformLocation"), 1u) << "-1 is cached like any location";
}

TEST_F(BulbProgramTest, ACopyOrAnAssignedProgramAsksGLAgain) {
    program.getUniformLoc("model");
    GLRecorder rec;
    program.getUniformLoc("model");
    EXPECT_EQ(rec.count("glGetUniformLocation"), 0u);

    ShaderProgram copy(program);
    EXPECT_EQ(copy.getUniformLoc("model"), program.getUniformLoc("model"));
    EXPECT_EQ(rec.count("glGetUniformLocation"), 1u) << "a copy starts with an empty cache";

    BuiltProgram other = buildCapturingLogs(makeBulbProgram);
    ASSERT_EQ(other.printed, "");
    // Gives the target an entry of its own to lose, and the clear below drops this query from the
    // count. Both programs come from the same builder, so a stale location could well have the
    // right value; the query count is what shows that the cache was emptied.
    other.program.getUniformLoc("model");
    rec.clear();
    other.program = program;
    EXPECT_EQ(other.program.getUniformLoc("model"), program.getUniformLoc("model"));
    EXPECT_EQ(rec.count("glGetUniformLocation"), 1u) << "assignment empties the cache";
}

TEST_F(BulbProgramTest, BindTexturesWithNoNamesMakesNoCall) {
    GLRecorder rec;
    // A null array is acceptable with a count of zero, and not even glUseProgram may be issued.
    program.bindTextures(nullptr, 0);
    EXPECT_TRUE(rec.calls().empty());
}

TEST_F(BulbProgramTest, BindUniformBlockMovesABlockToAnotherBindingPoint) {
    program.bindUniformBlock("Material", 5);
    // No binding point is negative, so if the block is not found and the query fails, the value
    // stays -1 and the check fails.
    GLint binding = -1;
    glGetActiveUniformBlockiv(program.handler, glGetUniformBlockIndex(program.handler, "Material"),
                              GL_UNIFORM_BLOCK_BINDING, &binding);
    EXPECT_EQ(binding, 5);
}

} // namespace
