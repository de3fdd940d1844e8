#pragma once
// GLSL programs built from source files read at run time.
//
// Copies share the GL program: `handler_count` counts the live wrappers of
// each program name and the last one deletes it (HandleCounter.h). Every
// object keeps its own cache of uniform locations, keyed by the name's text;
// a copy starts with an empty one and asks GL again.

#include <map>
#include <optional>
#include <string>
#include <vector>

// The whole file, or "" when it cannot be opened.
std::string readFile(const char* path);

// A stage's source as the compiler is given it. Each line of the main file
// that reads `#pragma library "NAME"` is replaced by the text of the library
// file NAME, found in the main file's folder (a library has no #version line
// of its own, so it goes where the main file asks, after its #version). The
// library's lines are numbered as source string 1, 2, ... in the order they
// are named, the main file's as source string 0 with its own line numbers,
// so a compiler log ("1:12(5): error ...") points into the right file. A
// library that cannot be read is taken as empty, as a missing main file is.
struct ShaderSource {
    std::string text;
    std::vector<std::string> libraries; // paths; libraries[i] is source string i + 1
};
ShaderSource readShaderSource(const char* path);

class ShaderProgram {
public:
    static std::map<int, int> handler_count;

    ShaderProgram(); // glCreateProgram
    // A copy shares the program, not the location cache; the last holder
    // deletes the program (glDeleteProgram).
    ShaderProgram(const ShaderProgram& other);
    ShaderProgram& operator=(const ShaderProgram& other); // another program: the cache empties
    ~ShaderProgram();

    void use(); // glUseProgram(handler)
    // Compiles one stage from a file with its libraries (readShaderSource)
    // and attaches it, whether or not it compiled; the compiler's log goes
    // to standard output as it comes, after a line naming each library's
    // source string when the stage has libraries.
    void load(unsigned int shaderType, const char* path);
    // The same with `definitions` (preprocessor lines, each ending in a
    // newline) inserted after the file's first line, its #version.
    void load(unsigned int shaderType, const char* path, const char* definitions);
    // Links, prints the link log, and leaves the program current in any case.
    void link();
    // Cached glGetUniformLocation; an inactive name caches -1 (all bits set),
    // which glUniform* ignores.
    unsigned int getUniformLoc(const char* name);
    void bindUniformBlock(const char* name, int binding);
    // Points names[i] at texture unit i in the CURRENT program, which need not
    // be this one: call it while this program is current (right after link()).
    void bindTextures(const char* const* names, int count);

    unsigned int handler;

private:
    // std::less<> lets a `const char*` be looked up without building a string.
    std::map<std::string, unsigned int, std::less<>> uniformLocations;
};

// A program of a vertex and a fragment stage read from files: loaded,
// linked and left in use, as link() leaves it. Logs are printed as by load
// and link; nothing is thrown.
ShaderProgram makeProgram(const char* vertexPath, const char* fragmentPath);

// A program made the first time it is asked for, so that one no frame
// draws with costs nothing: on llvmpipe each costs milliseconds of the
// start-up even from the driver's shader cache.
class LazyProgram {
public:
    using Maker = ShaderProgram (*)();
    explicit LazyProgram(Maker make) : make(make) {}

    // The program, made by the maker now if not yet; the maker leaves it in
    // use when it makes it, as makeProgram does.
    ShaderProgram& get() {
        if (!program)
            program.emplace(make());
        return *program;
    }

private:
    Maker make;
    std::optional<ShaderProgram> program;
};
