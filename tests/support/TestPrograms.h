#pragma once
// Small shader programs that tests draw with when the real ones would hide
// what is being checked, and the pipeline's own programs built with their
// logs kept.

#include "GLTest.h"
#include "Shader.h"

#include <string>

// Writes GLSL text to a file among the test artefacts and returns its path,
// since ShaderProgram::load reads its sources from files.
std::string writeShaderSource(const std::string& fileName, const char* text);

// Places attribute 0 by the uniform "model" (no camera) and fills every
// fragment with the material block's kd. Left in use.
ShaderProgram flatKdProgram();

// glGetProgramiv for one value; -1 when GL refuses.
GLint programInt(GLuint program, GLenum what);

// A program with what its compiler and linker printed.
struct BuiltProgram {
    ShaderProgram program;
    std::string printed;
};
// Runs one of the pipeline's builders (PipelinePrograms.h), catching its logs.
BuiltProgram buildCapturingLogs(ShaderProgram (*make)());

// A GL test around one of the pipeline's programs: SetUp builds it and fails
// the test if its compiler or linker said anything; TearDown leaves no
// program in use.
template <ShaderProgram (*make)()> class PipelineProgramTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        const BuiltProgram built = buildCapturingLogs(make);
        ASSERT_EQ(built.printed, "");
        program = built.program;
    }
    void TearDown() override {
        glUseProgram(0);
        GLTest::TearDown();
    }

    ShaderProgram program;
};
