// Reading, compiling and linking GLSL programs, and their uniform lookups.

#include "Shader.h"

#include "HandleCounter.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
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

// `#pragma library "NAME"` on a line of its own. Compilers ignore pragmas
// they do not know, but none ever sees this one: it is replaced first.
const std::regex libraryLine(R"re(^[ \t]*#[ \t]*pragma[ \t]+library[ \t]+"([^"]+)"[ \t]*\r?$)re");

std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// A library's text between the line directives that number it as source
// string `number` and then return to the main file at line `nextLine`.
std::string spliced(const std::string& library, std::size_t number, int nextLine) {
    std::string text = "#line 1 " + std::to_string(number) + "\n" + library;
    if (!library.empty() && library.back() != '\n')
        text += '\n';
    return text + "#line " + std::to_string(nextLine) + " 0\n";
}

} // namespace

ShaderSource readShaderSource(const char* path) {
    ShaderSource source;
    const std::string file = readFile(path);
    std::istringstream lines(file);
    std::string line;
    std::smatch named;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!std::regex_match(line, named, libraryLine)) {
            source.text += line + '\n';
            continue;
        }
        source.libraries.push_back(folderOf(path) + named[1].str());
        source.text += spliced(readFile(source.libraries.back().c_str()), source.libraries.size(), number + 1);
    }
    // Without libraries the bytes go to the compiler exactly as they are.
    if (source.libraries.empty())
        source.text = file;
    return source;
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

// What the source string numbers of a log stand for.
void printLibraryNumbers(const char* path, const std::vector<std::string>& libraries) {
    for (std::size_t i = 0; i < libraries.size(); ++i)
        std::printf("%s is source string %zu of %s\n", libraries[i].c_str(), i + 1, path);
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
    ShaderSource source = readShaderSource(path);
    // The #version line must come first: the definitions go right after it.
    const std::size_t afterVersion = std::min(source.text.find('\n'), source.text.size() - 1) + 1;
    source.text.insert(afterVersion, definitions);
    const char* text = source.text.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint logLength = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 0)
        printLibraryNumbers(path, source.libraries);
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
