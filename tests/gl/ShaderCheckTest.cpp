// The check of every shader by the reference compiler (glsl/CheckShaders.cmake)
// refuses what GLSL 4.60 does not allow, including what Mesa compiles.

#include "GLDebugLog.h"
#include "GLTest.h"
#include "Process.h"
#include "Shader.h"
#include "TestPaths.h"

#include <gmock/gmock.h>

#include <string>

namespace {

using ::testing::HasSubstr;

struct PlantedCase {
    const char* file; // in tests/glsl/planted/
    bool mesaCompiles;
    const char* said; // part of what the check says about it
    const char* alsoSaid = ""; // another part, when there is one
};

void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.file; }

class PlantedShader : public GLTest, public ::testing::WithParamInterface<PlantedCase> {};

bool mesaCompiles(const std::string& source) {
    ExpectedGLErrors compileErrors; // a failed compile is reported as an error message
    const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    glDeleteShader(shader);
    return compiled == GL_TRUE;
}

// The check as the build runs it, on the one file at `path`; what it
// composes goes under `work`.
ProcessResult runShaderCheck(const std::string& path, const std::string& work = binaryPath("glsl-check")) {
    Process check(DEFERRED_CMAKE,
                  {"-DVALIDATOR=" DEFERRED_GLSLANG, "-DFILES=" + path, "-DWORK=" + work, "-P",
                   sourcePath("tests/glsl/CheckShaders.cmake")},
                  {}, binaryPath(""));
    return check.wait(60);
}

TEST_P(PlantedShader, IsRefusedByTheCheck) {
    const PlantedCase& c = GetParam();
    const std::string path = sourcePath("tests/glsl/planted/") + c.file;
    const std::string source = readShaderSource(path.c_str()).text;
    ASSERT_FALSE(source.empty()) << path;
    EXPECT_EQ(mesaCompiles(source), c.mesaCompiles);

    const ProcessResult r = runShaderCheck(path);
    ASSERT_FALSE(r.timedOut);
    EXPECT_NE(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr(path + ": "));
    EXPECT_THAT(r.err, HasSubstr(c.said));
    EXPECT_THAT(r.err, HasSubstr(c.alsoSaid));
    EXPECT_THAT(r.err, HasSubstr("1 of 1 shaders refused"));
}

INSTANTIATE_TEST_SUITE_P(
    Planted, PlantedShader,
    ::testing::Values(
        // The one Mesa lets through: the reason the check exists.
        PlantedCase{"undefines-a-predefined-macro.frag", true, "WARNING: 0:6: '#undef'"},
        PlantedCase{"converts-uint-to-int.frag", false, "ERROR: 0:8: '=' :  cannot convert from ' const uint' to ' temp int'"},
        PlantedCase{"older-version.frag", true, "opens with \"#version 450 core\", not \"#version 460 core\""},
        // Checked with its library spliced in, the fault placed in the library's own lines.
        PlantedCase{"uses-a-broken-library.frag", false,
                    "ERROR: 1:4: '=' :  cannot convert from ' const uint' to ' temp int'",
                    "planted/broken-library.glsl is source string 1\n"},
        // Sound without the definition it tests, refused with it.
        PlantedCase{"breaks-in-a-variant.frag", true, "refused by the reference compiler with PLANTED_VARIANT defined",
                    "cannot convert from ' const uint' to ' temp int'"}),
    [](const ::testing::TestParamInfo<PlantedCase>& info) {
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        for (char& ch : name)
            if (ch == '-')
                ch = '_';
        return name;
    });

TEST(ShaderCheck, AcceptsASourceTheReferenceCompilerTakes) {
    const std::string path = sourcePath("shaders/quad.vert");
    const ProcessResult r = runShaderCheck(path);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("1 shaders accepted as GLSL 4.60"));
}

// The check composes a source with its libraries as the program does, so
// that what it accepts is what the driver is given.
TEST(ShaderCheck, ChecksTheProgramsOwnCompositionOfASourceWithLibraries) {
    const ScratchDir work("shader-check-composed");
    for (const char* name : {"env_specular.frag", "env_brdf.frag"}) {
        const std::string path = sourcePath("shaders/") + name;
        const ShaderSource source = readShaderSource(path.c_str());
        ASSERT_FALSE(source.libraries.empty()) << name;
        const ProcessResult r = runShaderCheck(path, work.path.string());
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readFile(work.file(std::string("composed/") + name).c_str()), source.text) << name;
    }
}

// The lighting shader's MANY_LIGHTS code sits in its libraries: the check
// composes the variant as makeManyLightsProgram's program compiles it.
TEST(ShaderCheck, ChecksEachDefinitionThatAComposedSourceTests) {
    const ScratchDir work("shader-check-defined");
    const std::string path = sourcePath("shaders/lighting.frag");
    const ProcessResult r = runShaderCheck(path, work.path.string());
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected = readShaderSource(path.c_str()).text;
    expected.insert(expected.find('\n') + 1, "#define MANY_LIGHTS\n");
    EXPECT_EQ(readFile(work.file("defined/MANY_LIGHTS/lighting.frag").c_str()), expected);
}

} // namespace
