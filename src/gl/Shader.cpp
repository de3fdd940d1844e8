// Reading, compiling and linking GLSL programs, and their uniform lookups.

#include "Shader.h"

#include "HandleCounter.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

std::map<int, int> ShaderProgram::handler_count;

namespace {

void deleteProgram(unsigned int name) { glDeleteProgram(name); }

constexpr HandleCounter<int> programs(ShaderProgram::handler_count, deleteProgram);

} // namespace

std::string readFile(const char* path) {
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file.is_open())
        return std::string();
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

namespace {

// Prints a shader's or a program's info log, if it has one. Logs go out raw:
// the driver's text already ends its lines.
template <typename GetParameter, typename GetLog>
void printInfoLog(GLuint object, GetParameter getParameter, GetLog getLog) {
    GLint length = 0;
    getParameter(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return;
    std::vector<char> log(static_cast<std::size_t>(length) + 1, '\0');
    getLog(object, length, nullptr, log.data());
    std::fputs(log.data(), stdout);
    std::fflush(stdout);
}

} // namespace

ShaderProgram::ShaderProgram() : handler(glCreateProgram()) { programs.created(handler); }

ShaderProgram::ShaderProgram(const ShaderProgram& other) : handler(other.handler) { programs.copied(handler); }

ShaderProgram& ShaderProgram::operator=(const ShaderProgram& other) {
    if (programs.reassigned(handler, other.handler))
        uniformLocations.clear();
    return *this;
}

ShaderProgram::~ShaderProgram() { programs.released(handler); }

void ShaderProgram::use() { glUseProgram(handler); }

void ShaderProgram::load(unsigned int shaderType, const char* path) { load(shaderType, path, ""); }

void ShaderProgram::load(unsigned int shaderType, const char* path, const char* definitions) {
    GLuint shader = glCreateShader(shaderType);
    std::string source = readFile(path);
    // The #version line must come first: the definitions go right after it.
    const std::size_t afterVersion = std::min(source.find('\n'), source.size() - 1) + 1;
    source.insert(afterVersion, definitions);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    printInfoLog(shader, glGetShaderiv, glGetShaderInfoLog);

    // Attached even when it failed to compile; deleting it now only flags it,
    // so it lives exactly as long as the program holds it.
    glAttachShader(handler, shader);
    glDeleteShader(shader);
}

void ShaderProgram::link() {
    glLinkProgram(handler);
    printInfoLog(handler, glGetProgramiv, glGetProgramInfoLog);
    use();
}

unsigned int ShaderProgram::getUniformLoc(const char* name) {
    // Keyed by text, not address: a caller that builds names in one reused
    // buffer must not be answered with the location of the previous name.
    auto it = uniformLocations.find(name);
    if (it != uniformLocations.end())
        return it->second;
    auto location = static_cast<unsigned int>(glGetUniformLocation(handler, name));
    uniformLocations.emplace(name, location);
    return location;
}

void ShaderProgram::bindUniformBlock(const char* name, int binding) {
    glUniformBlockBinding(handler, glGetUniformBlockIndex(handler, name), static_cast<GLuint>(binding));
}

void ShaderProgram::bindTextures(const char* const* names, int count) {
    for (int i = 0; i < count; ++i)
        glUniform1i(static_cast<GLint>(getUniformLoc(names[i])), i);
}

ShaderProgram makeProgram(const char* vertexPath, const char* fragmentPath) {
    ShaderProgram program;
    program.load(GL_VERTEX_SHADER, vertexPath);
    program.load(GL_FRAGMENT_SHADER, fragmentPath);
    program.link();
    return program;
}
