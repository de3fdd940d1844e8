// The shader programs of TestPrograms.h.

#include "TestPrograms.h"

#include "GLTest.h"

#include <fstream>

std::string writeShaderSource(const std::string& fileName, const char* text) {
    // The stream is a temporary, so the file is flushed and closed at the end of the next
    // statement, before a caller can read it.
    const std::string path = artefactPath(fileName);
    std::ofstream(path) << text;
    return path;
}

ShaderProgram flatKdProgram() {
    // Being static, the sources are written once per process, while every call builds a new
    // program from them.
    static const std::string vert = writeShaderSource("flat-kd.vert", R"(#version 460 core
layout(location = 0) in vec3 position;
uniform mat4 model;
void main() { gl_Position = model * vec4(position, 1.0); }
)");
    static const std::string frag = writeShaderSource("flat-kd.frag", R"(#version 460 core
layout(std140, binding = 1) uniform Material { vec3 ka; vec3 kd; vec3 ks; float p; };
out vec4 color;
void main() { color = vec4(kd, 1.0); }
)");
    return makeProgram(vert.c_str(), frag.c_str());
}

GLint programInt(GLuint program, GLenum what) {
    // A failing query writes nothing, so this value survives.
    GLint value = -1;
    glGetProgramiv(program, what, &value);
    return value;
}

BuiltProgram buildCapturingLogs(ShaderProgram (*make)()) {
    testing::internal::CaptureStdout();
    // Must run between the two capture calls, as GetCapturedStdout ends the capture.
    ShaderProgram program = make();
    return {program, testing::internal::GetCapturedStdout()};
}
