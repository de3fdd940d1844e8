/*
 * Builds the geometry, lighting and bulb programs from their real sources and checks them on a
 * live GL context. A table of expected attributes, uniforms, samplers, blocks and outputs is
 * compared with what GL reports after linking. Other tests pin how ShaderProgram loads, logs,
 * links and caches uniform locations, counting GL calls with a recorder. The rendering tests fill
 * uniform blocks and textures by hand, draw into small offscreen targets and compare the pixels
 * with values worked out on the CPU. GL state is global, so fixtures and helpers must put back
 * what they change before the next test runs.
 */
#include "Shader.h"

#include "Buffers.h"
#include "Camera.h"
#include "GLRecorder.h"
#include "GLTest.h"
#include "Lights.h"
#include "TestPaths.h"
#include "TileLists.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Paths of the two stages of one program. build() passes them through sourcePath() before loading,
// so they are not relative to the working directory as written.
struct Sources {
    const char* vert;
    const char* frag;
};
constexpr Sources geometrySources{"shaders/gshader.vert", "shaders/gshader.frag"};
constexpr Sources lightingSources{"shaders/quad.vert", "shaders/lighting.frag"};
constexpr Sources bulbSources{"shaders/bulb.vert", "shaders/bulb.frag"};

// Position in the list is the texture unit the sampler gets from bindTextures(), so reordering
// these names would make the rendering tests sample the wrong maps.
const char* geometrySamplers[] = {"tex_diffuse", "tex_ambient", "tex_specular"};
const char* lightingSamplers[] = {"gPosition", "gNormal", "gDiffuseP", "gAmbientSpecular"};

// Builds a program the way the renderer does; returns what it printed.
std::string build(ShaderProgram& program, const Sources& sources) {
    // The capture spans both loads and the link, so a clean build returns an empty string.
    // googletest allows one stdout capture at a time, so callers must not have one open.
    CaptureStdout();
    program.load(GL_VERTEX_SHADER, sourcePath(sources.vert).c_str());
    program.load(GL_FRAGMENT_SHADER, sourcePath(sources.frag).c_str());
    program.link();
    return GetCapturedStdout();
}

GLint programInt(GLuint program, GLenum what) {
    // GL leaves the output untouched when a query fails, so -1 comes back then and matches none of
    // the counts or flags the tests expect.
    GLint value = -1;
    glGetProgramiv(program, what, &value);
    return value;
}

std::string writeTemp(const std::string& name, const std::string& text) {
    const auto dir = std::filesystem::temp_directory_path() / "deferred-shader-test";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / name).string();
    // Binary mode keeps \r\n and \n as given. The stream is a temporary that closes at the end of
    // this statement, so the text is on disk before the path is returned. A second call with the
    // same name overwrites the file.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// ---------------------------------------------------------------------------
// The interface the renderer relies on, program by program.

struct Member {
    // Full name as GL reports it for a block that has an instance name: the block name, a dot,
    // then the member. The offset is in bytes from the start of the block.
    const char* name;
    GLint offset;
};
struct Block {
    const char* name;
    GLint binding;
    // Bytes the block must hold at least. The camera needs two 64-byte matrices and a 12-byte
    // vec3, which makes 140.
    GLint minSize;
    std::vector<Member> members;
};
struct Variable {
    const char* name;
    GLenum type;
    GLint location; // -1: not checked
};
struct Interface {
    const char* label;
    Sources sources;
    std::vector<Variable> attributes;
    std::vector<Variable> uniforms;
    std::vector<const char*> samplers; // unit = position in the list
    std::vector<Block> blocks;
    std::vector<Variable> outputs;
};

const Block cameraBlock{"CameraData", 0, 140, {{"CameraData.projection", 0}, {"CameraData.view", 64}}};
// The vec3 members start on 16-byte boundaries, but the float p fits into the 4 bytes left after
// ks: 32 + 12 = 44. The tests that upload a material as twelve floats depend on this, with p at
// index 11.
const Block materialBlock{"Material",
                          1,
                          48,
                          {{"Material.ka", 0}, {"Material.kd", 16}, {"Material.ks", 32}, {"Material.p", 44}}};
// Records are 64 bytes apart. Checking records 0, 1 and 299 pins the stride and the array length
// together, and count follows at 300 * 64 = 19200, so the block ends at 19204. The tests write
// count at that same byte offset.
const Block lightBlock{"Lights",
                       2,
                       19204,
                       {{"Lights.lights[0].position", 0},
                        {"Lights.lights[0].color", 16},
                        {"Lights.lights[0].attenuation", 32},
                        {"Lights.lights[0].direction", 48},
                        {"Lights.lights[1].position", 64},
                        {"Lights.lights[299].direction", 299 * 64 + 48},
                        {"Lights.count", 19200}}};
const Block sunBlock{"Sun", 3, 32, {{"Sun.direction", 0}, {"Sun.color", 16}}};

// What GL must report for each program. The bulb entry lists gl_InstanceID because GL counts it as
// an active attribute although it has no location. For attributes the location is compared as it
// stands, and -1 is what GL returns for a built-in.
const std::vector<Interface> interfaces = {
    {"geometry",
     geometrySources,
     {{"position", GL_FLOAT_VEC3, 0}, {"texCoord", GL_FLOAT_VEC2, 1}, {"normal", GL_FLOAT_VEC3, 2}},
     {{"model", GL_FLOAT_MAT4, -1}},
     {"tex_diffuse", "tex_ambient", "tex_specular"},
     {cameraBlock, materialBlock},
     {{"gPosition", GL_FLOAT_VEC3, 0},
      {"gNormal", GL_FLOAT_VEC3, 1},
      {"gDiffuseP", GL_FLOAT_VEC4, 2},
      {"gAmbientSpecular", GL_FLOAT_VEC4, 3}}},
    {"lighting",
     lightingSources,
     {{"position", GL_FLOAT_VEC3, 0}},
     {},
     {"gPosition", "gNormal", "gDiffuseP", "gAmbientSpecular"},
     {cameraBlock, lightBlock, sunBlock},
     {{"fragColor", GL_FLOAT_VEC4, 0}}},
    {"bulb",
     bulbSources,
     {{"position", GL_FLOAT_VEC3, 0}, {"gl_InstanceID", GL_INT, -1}},
     {{"model", GL_FLOAT_MAT4, -1}, {"rangeSphere", GL_BOOL, -1}, {"lightColour", GL_BOOL, -1}},
     {},
     {cameraBlock, materialBlock, lightBlock},
     {{"fragColor", GL_FLOAT_VEC4, 0}}},
};

// Looks a resource up by name and reads one property of it. A name that the linker dropped or that
// was never declared has no index, and the odd return value then fails the comparison instead of
// passing for a real type.
GLint resourceInt(GLuint program, GLenum interface, const char* name, GLenum property) {
    const GLuint index = glGetProgramResourceIndex(program, interface, name);
    if (index == GL_INVALID_INDEX)
        return -12345;
    GLint value = -1;
    glGetProgramResourceiv(program, interface, index, 1, &property, 1, nullptr, &value);
    return value;
}

using ShaderTest = GLTest;

TEST_F(ShaderTest, EveryProgramBuildsSilentlyWithItsInterface) {
    // A new program is built per entry, so nothing carries over from one to the next. A failed
    // ASSERT leaves the whole test, and the entries after it are then not checked.
    for (const Interface& want : interfaces) {
        SCOPED_TRACE(want.label);
        ShaderProgram program;
        EXPECT_EQ(build(program, want.sources), "") << "compiler or linker said something";
        const GLuint h = program.handler;
        ASSERT_EQ(programInt(h, GL_LINK_STATUS), GL_TRUE);
        EXPECT_EQ(programInt(h, GL_ATTACHED_SHADERS), 2);

        // A copy, because want is const and its own vector would hand out just a pointer to const
        // elements. For the bulb program the list is empty and the count passed is 0.
        std::vector<const char*> samplerNames(want.samplers);
        program.bindTextures(samplerNames.data(), static_cast<int>(samplerNames.size()));

        for (const Variable& a : want.attributes) {
            SCOPED_TRACE(a.name);
            EXPECT_EQ(glGetAttribLocation(h, a.name), a.location);
            EXPECT_EQ(resourceInt(h, GL_PROGRAM_INPUT, a.name, GL_TYPE), static_cast<GLint>(a.type));
        }
        // The names above prove that nothing is missing; the total proves that nothing was added.
        // Blocks and outputs get the same pair of checks, while plain uniforms are checked by name
        // alone.
        EXPECT_EQ(programInt(h, GL_ACTIVE_ATTRIBUTES), static_cast<GLint>(want.attributes.size()));

        for (const Variable& u : want.uniforms) {
            SCOPED_TRACE(u.name);
            EXPECT_NE(glGetUniformLocation(h, u.name), -1);
            EXPECT_EQ(resourceInt(h, GL_UNIFORM, u.name, GL_TYPE), static_cast<GLint>(u.type));
        }
        // Reads the unit back from the sampler uniform. gDiffuseP is third in the lighting list,
        // for example, so its value must be 2.
        for (std::size_t unit = 0; unit < want.samplers.size(); ++unit) {
            const char* name = want.samplers[unit];
            SCOPED_TRACE(name);
            EXPECT_EQ(resourceInt(h, GL_UNIFORM, name, GL_TYPE), GL_SAMPLER_2D);
            GLint value = -1;
            glGetUniformiv(h, glGetUniformLocation(h, name), &value);
            EXPECT_EQ(value, static_cast<GLint>(unit));
        }

        EXPECT_EQ(programInt(h, GL_ACTIVE_UNIFORM_BLOCKS), static_cast<GLint>(want.blocks.size()));
        for (const Block& b : want.blocks) {
            SCOPED_TRACE(b.name);
            // build() and bindTextures() are the only calls made on the program so far, with no
            // bindUniformBlock(), so the binding read here has to come from the shader text.
            const GLuint index = glGetUniformBlockIndex(h, b.name);
            ASSERT_NE(index, GL_INVALID_INDEX);
            GLint binding = -1, size = -1;
            glGetActiveUniformBlockiv(h, index, GL_UNIFORM_BLOCK_BINDING, &binding);
            glGetActiveUniformBlockiv(h, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            EXPECT_EQ(binding, b.binding) << "the binding must be stated in the source";
            // Drivers round the data size up (144 and 19216 on Mesa).
            EXPECT_GE(size, b.minSize);
            // Rounding up to a multiple of 16 adds at most 15 bytes, so 140 may become 144 and
            // 19204 may become 19216. A block that grew by a whole vec4 exceeds the limit.
            EXPECT_LT(size, b.minSize + 16);
            for (const Member& m : b.members) {
                SCOPED_TRACE(m.name);
                GLuint member = GL_INVALID_INDEX;
                // Finds the member's uniform index from its full name. An unknown name yields
                // GL_INVALID_INDEX, and the ASSERT stops before that index reaches the offset
                // query.
                glGetUniformIndices(h, 1, &m.name, &member);
                ASSERT_NE(member, GL_INVALID_INDEX);
                GLint offset = -1;
                glGetActiveUniformsiv(h, 1, &member, GL_UNIFORM_OFFSET, &offset);
                EXPECT_EQ(offset, m.offset);
            }
        }

        for (const Variable& o : want.outputs) {
            SCOPED_TRACE(o.name);
            EXPECT_EQ(glGetFragDataLocation(h, o.name), o.location);
            EXPECT_EQ(resourceInt(h, GL_PROGRAM_OUTPUT, o.name, GL_TYPE), static_cast<GLint>(o.type));
        }
        GLint outputs = -1;
        glGetProgramInterfaceiv(h, GL_PROGRAM_OUTPUT, GL_ACTIVE_RESOURCES, &outputs);
        EXPECT_EQ(outputs, static_cast<GLint>(want.outputs.size()));
    }
}

TEST_F(ShaderTest, LightingEquationIsAboveTheEntryPointMarker) {
    // Works on the source text alone and compiles nothing. The searches are plain substring
    // matches, so a forbidden name fails the test even when it appears in a shader comment.
    const std::string source = readFile(sourcePath("shaders/lighting.frag").c_str());
    const std::string marker = "// ---- G-buffer entry point";
    const auto at = source.find(marker);
    ASSERT_NE(at, std::string::npos);
    // Starting one character past the first hit keeps the search from finding the same marker
    // again.
    EXPECT_EQ(source.find(marker, at + 1), std::string::npos) << "one marker only";
    const std::string above = source.substr(0, at);
    // The lower part begins with the marker itself. It has to call shade(), while the light and
    // sun blocks must be declared in the upper part, next to the function that needs them.
    const std::string below = source.substr(at);
    EXPECT_NE(above.find("vec3 shade(vec3 P, vec3 N, vec3 diffuse, float p, vec3 ambient, float specular, vec3 eye)"),
              std::string::npos);
    EXPECT_NE(below.find("shade("), std::string::npos);
    for (const char* gbufferOnly : {"gPosition", "gNormal", "gDiffuseP", "gAmbientSpecular"})
        EXPECT_EQ(above.find(gbufferOnly), std::string::npos) << gbufferOnly;
    for (const char* block : {"uniform Lights", "uniform Sun"})
        EXPECT_EQ(below.find(block), std::string::npos) << block;
}

// ---------------------------------------------------------------------------
// ShaderProgram itself.

TEST_F(ShaderTest, CompileAndLinkLogsArePrintedRaw) {
    const std::string broken = "#version 460 core\nvoid main() { gl_Position = undeclared; }\n";
    const std::string path = writeTemp("broken.vert", broken);

    // What the driver itself says about this source, fetched directly.
    GLuint probe = glCreateShader(GL_VERTEX_SHADER);
    const char* text = broken.c_str();
    glShaderSource(probe, 1, &text, nullptr);
    glCompileShader(probe);
    GLint length = 0;
    glGetShaderiv(probe, GL_INFO_LOG_LENGTH, &length);
    // The reported length includes the terminating zero, so a length of 1 would mean an empty log
    // and leave nothing to compare.
    ASSERT_GT(length, 1);
    std::string driverLog(static_cast<std::size_t>(length), '\0');
    glGetShaderInfoLog(probe, length, nullptr, driverLog.data());
    // Cuts the terminator off. Without this the string would hold one more character than the
    // printed text and the comparison would fail.
    driverLog.resize(std::strlen(driverLog.c_str()));
    glDeleteShader(probe);

    ShaderProgram program;
    // Loading and linking are captured separately, so the compile log and the link log are each
    // compared with their own output.
    CaptureStdout();
    program.load(GL_VERTEX_SHADER, path.c_str());
    const std::string compileOut = GetCapturedStdout();
    EXPECT_EQ(compileOut, driverLog) << "no prefix, no added newline";

    GLint attached = 0;
    glGetProgramiv(program.handler, GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 1) << "attached even though it did not compile";

    GLRecorder rec;
    CaptureStdout();
    program.link();
    const std::string linkOut = GetCapturedStdout();
    const auto uses = rec.named("glUseProgram");
    ASSERT_EQ(uses.size(), 1u) << "use() even after a failed link";
    EXPECT_EQ(uses[0].i(0), program.handler);
    // GL itself refuses to make an unlinked program current.
    EXPECT_EQ(takeGLError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(programInt(program.handler, GL_LINK_STATUS), GL_FALSE);
    GLint linkLength = 0;
    glGetProgramiv(program.handler, GL_INFO_LOG_LENGTH, &linkLength);
    // Keeps at least one zero byte in the buffer even if the driver reports a log length of 0. The
    // resize below then gives an empty string, which the next check reports as a failure.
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
    GLRecorder rec;
    // One capture covers loading and linking, so the test holds whether the driver complains about
    // the empty source when compiling or when linking.
    CaptureStdout();
    program.load(GL_VERTEX_SHADER, missing);
    program.link();
    const std::string printed = GetCapturedStdout();
    EXPECT_NE(printed, "") << "the driver's complaint about an empty stage is passed on";
    // The three counts show that an unreadable file takes the normal path: its empty text is still
    // handed to GL, attached, and the shader object is released once.
    EXPECT_EQ(rec.count("glShaderSource"), 1u);
    EXPECT_EQ(rec.count("glAttachShader"), 1u);
    EXPECT_EQ(rec.count("glDeleteShader"), 1u) << "flagged for deletion, kept alive by the program";
    // GL puts off deleting a shader while it is attached, so the program still counts it after
    // glDeleteShader.
    EXPECT_EQ(programInt(program.handler, GL_ATTACHED_SHADERS), 1);
    EXPECT_EQ(rec.sequence({"glLinkProgram", "glUseProgram"}),
              (std::vector<std::string>{"glLinkProgram", "glUseProgram"}));
    EXPECT_EQ(rec.named("glUseProgram").at(0).i(0), program.handler);
    // The empty stage does not link, and GL refuses to use an unlinked program.
    EXPECT_EQ(programInt(program.handler, GL_LINK_STATUS), GL_FALSE);
    EXPECT_EQ(takeGLError(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

TEST_F(ShaderTest, ReadFileReturnsTheBytesAsTheyAre) {
    // Mixes \r\n, a tab and a missing final newline, which a reader that works line by line or
    // translates line endings would change.
    const std::string text = "line one\r\nline two\twithout a final newline";
    EXPECT_EQ(readFile(writeTemp("plain.txt", text).c_str()), text);
    EXPECT_EQ(readFile(writeTemp("empty.txt", "").c_str()), "");
    // path::c_str() yields const char* on POSIX systems, which is what readFile() takes here. The
    // temporary path lives until the end of the full expression, so the pointer stays valid during
    // the call.
    EXPECT_EQ(readFile(std::filesystem::temp_directory_path().c_str()), "") << "a directory reads as nothing";
}

// Gives each test its own linked bulb program. googletest constructs a new fixture object per
// test, so locations cached in one test are never seen by another.
class BulbProgramTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // A fatal failure here makes googletest skip the test body, so the tests can take a linked
        // program for granted. TearDown still runs.
        ASSERT_EQ(build(program, bulbSources), "");
    }
    void TearDown() override {
        // link() leaves the program current, so it is released here before the base class tears
        // down.
        glUseProgram(0);
        GLTest::TearDown();
    }
    ShaderProgram program;
};

TEST_F(BulbProgramTest, ANameReusingOneBufferIsLookedUpByItsText) {
    const GLint model = glGetUniformLocation(program.handler, "model");
    const GLint colour = glGetUniformLocation(program.handler, "lightColour");
    ASSERT_NE(model, colour);

    // The two names are written to the same address one after the other. A cache that compared
    // pointers would answer the second lookup with the location of "model".
    char name[32];
    std::strcpy(name, "model");
    EXPECT_EQ(program.getUniformLoc(name), static_cast<unsigned>(model));
    std::strcpy(name, "lightColour");
    EXPECT_EQ(program.getUniformLoc(name), static_cast<unsigned>(colour)) << "stale answer for a reused buffer";

    // Both names were looked up above, so from here on a literal and a heap string with the same
    // text must be answered without a query to GL.
    GLRecorder rec;
    EXPECT_EQ(program.getUniformLoc("model"), static_cast<unsigned>(model));
    std::string heap = "lightColour";
    EXPECT_EQ(program.getUniformLoc(heap.c_str()), static_cast<unsigned>(colour));
    EXPECT_EQ(rec.count("glGetUniformLocation"), 0u) << "same text, other address: cached";

    // GL returns -1 for an unknown name, which reads as 0xFFFFFFFF when unsigned. The first lookup
    // asks GL and the second must not, so the count ends at 1.
    EXPECT_EQ(program.getUniformLoc("no_such_uniform"), 0xFFFFFFFFu);
    EXPECT_EQ(program.getUniformLoc("no_such_uniform"), 0xFFFFFFFFu);
    EXPECT_EQ(rec.count("glGetUniformLocation"), 1u) << "-1 is cached like any location";
}

TEST_F(BulbProgramTest, ACopyOrAnAssignedProgramAsksGLAgain) {
    // Fills the cache before recording starts. Further lookups on this object cost no query, so
    // the queries counted later belong to the copy or the assigned object.
    program.getUniformLoc("model");
    GLRecorder rec;
    program.getUniformLoc("model");
    EXPECT_EQ(rec.count("glGetUniformLocation"), 0u);

    ShaderProgram copy(program);
    EXPECT_EQ(copy.getUniformLoc("model"), program.getUniformLoc("model"));
    EXPECT_EQ(rec.count("glGetUniformLocation"), 1u) << "a copy starts with an empty cache";

    ShaderProgram other;
    ASSERT_EQ(build(other, bulbSources), "");
    // Fills the target's own cache first. Both programs come from the same sources and may well
    // have equal locations, so the value alone would not reveal a stale entry; the query count
    // does.
    other.getUniformLoc("model");
    rec.clear();
    other = program;
    EXPECT_EQ(other.getUniformLoc("model"), program.getUniformLoc("model"));
    EXPECT_EQ(rec.count("glGetUniformLocation"), 1u) << "assignment empties the cache";
}

TEST_F(BulbProgramTest, BindTexturesWithNoNamesMakesNoCall) {
    GLRecorder rec;
    // With a count of 0 the null pointer must not be read, and no GL call at all may be made, not
    // even to make the program current.
    program.bindTextures(nullptr, 0);
    EXPECT_TRUE(rec.calls().empty());
}

TEST_F(BulbProgramTest, BindUniformBlockMovesABlockToAnotherBindingPoint) {
    // The shader source puts this block on binding 1, so reading 5 back shows that the call took
    // effect.
    program.bindUniformBlock("Material", 5);
    GLint binding = -1;
    glGetActiveUniformBlockiv(program.handler, glGetUniformBlockIndex(program.handler, "Material"),
                              GL_UNIFORM_BLOCK_BINDING, &binding);
    EXPECT_EQ(binding, 5);
}

// ---------------------------------------------------------------------------
// What the programs compute. Each case renders into a tiny float target.

// A colour target of w x h texels, bound for drawing while alive.
class Target {
public:
    Target(int w, int h, GLenum internalFormat) : width(w), height(h) {
        // Saved before it is replaced below, and restored by the destructor. The framebuffer and
        // the depth test are not saved: the destructor sets them to framebuffer 0 and enabled, so
        // targets must not be nested.
        glGetIntegerv(GL_VIEWPORT, viewport.data());
        // Made on a spare unit, so that it never replaces a texture a test
        // has bound for sampling.
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        glActiveTexture(GL_TEXTURE15);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexStorage2D(GL_TEXTURE_2D, 1, internalFormat, w, h);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(static_cast<GLenum>(active));
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glViewport(0, 0, w, h);
        glDisable(GL_DEPTH_TEST);
        // An unusual colour with alpha 0.5 marks texels that no draw has touched. The bulb test
        // names the same four numbers as clear, so the two must change together.
        glClearColor(0.25f, 0.5f, 0.75f, 0.5f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 0, 1);
    }
    ~Target() {
        glEnable(GL_DEPTH_TEST);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &texture);
    }
    // Reads from whichever framebuffer is bound, so it must be called while this target is still
    // the bound one. Texels come row by row from the bottom left, so in a target one row high the
    // index is the x position.
    std::vector<glm::vec4> read() const {
        std::vector<glm::vec4> out(static_cast<std::size_t>(width) * height);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, out.data());
        return out;
    }

private:
    int width, height;
    GLuint texture = 0, fbo = 0;
    std::array<GLint, 4> viewport{};
};

// One vertex buffer on attribute 0.
class Points {
public:
    explicit Points(const std::vector<glm::vec3>& positions)
        : vbo(VERTEX, positions.data(), static_cast<int>(positions.size() * sizeof(glm::vec3))) {
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(0);
    }
    // Members are constructed in declaration order, so the vertex array exists before the buffer.
    // The attribute setup in the constructor body is recorded in the bound vertex array and refers
    // to the bound buffer; swapping these two lines would upset that.
    VAO vao;
    BO vbo;
};

// Contents of one G-buffer texel. By default it sits at the origin facing up and reflects nothing,
// so a case sets just the terms it wants to see.
struct GTexel {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    glm::vec3 diffuse{0.0f};
    float p = 1.0f;
    glm::vec3 ambient{0.0f};
    float specular = 0.0f;
};

// One draw and its expected colour. The count is kept apart from the number of records, so that a
// case can upload more lights than it admits.
struct LightingCase {
    const char* label;
    GTexel texel;
    std::vector<LightData> lights;
    int count;
    glm::vec3 sunDirection;
    glm::vec3 sunColor;
    glm::vec3 eye;
    glm::vec3 expected;
};

// Builds a record with coefficients derived from the radius: 10 gives a linear term of 0.45 and a
// quadratic term of 4 * 0.2025 = 0.81. The default direction has a half-angle of 180, which lights
// all around.
LightData light(glm::vec3 position, glm::vec3 color, float radius, glm::vec4 direction = {0, 0, 1, 180}) {
    LightData d{};
    d.position = position;
    d.color = color;
    // Radius 0 is one of the cases, so the division is avoided and both coefficients become 0.
    const float linear = radius > 0 ? 4.5f / radius : 0.0f;
    d.attenuation = {radius, linear, 4.0f * linear * linear};
    d.direction = direction;
    return d;
}

// The documented falloff of a light with the pool's coefficients.
float falloff(float d, float radius) {
    // For d = 2 and radius 10, q is 0.2, the window is 0.9984 squared or about 0.997, and the
    // divisor is 1 + 0.9 + 3.24 = 5.14, giving about 0.194. Meant for distances up to the radius:
    // past it the squared window rises again, so cases out there expect plain black.
    const float linear = 4.5f / radius, quadratic = 4.0f * linear * linear;
    const float q = d / radius;
    const float window = (1.0f - q * q * q * q) * (1.0f - q * q * q * q);
    return window / (1.0f + linear * d + quadratic * d * d);
}

// Tilts an axis from straight down towards +x and puts the half-angle in degrees into w. spot(0,
// 35) is (0, -1, 0, 35), which aims a light above the origin directly at the texel.
glm::vec4 spot(float degreesFromDown, float halfAngle) {
    const float a = glm::radians(degreesFromDown);
    return {std::sin(a), -std::cos(a), 0.0f, halfAngle};
}

// Runs the lighting program on a G-buffer of a single texel held in four 1x1 textures. The block
// buffers are members bound once, and shade() rewrites their contents for each case.
class LightingTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        ASSERT_EQ(build(program, lightingSources), "");
        program.bindTextures(lightingSamplers, 4);
        for (GLuint& t : gbuffer) {
            glGenTextures(1, &t);
            glBindTexture(GL_TEXTURE_2D, t);
            // Full float storage in all four textures, so the shader reads the case's numbers
            // without loss and the tolerances need to cover just the shading.
            glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, 1, 1);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
    }
    void TearDown() override {
        glDeleteTextures(4, gbuffer.data());
        glUseProgram(0);
        glActiveTexture(GL_TEXTURE0);
        GLTest::TearDown();
    }

    // Uploads the texel, camera, lights and sun of one case, draws a quad over a 1x1 target and
    // returns the colour. The scalars travel in alpha: p with the diffuse colour, the specular
    // strength with the ambient colour.
    glm::vec3 shade(const LightingCase& c) {
        const std::array<glm::vec4, 4> texels = {glm::vec4(c.texel.position, 1.0f), glm::vec4(c.texel.normal, 0.0f),
                                                 glm::vec4(c.texel.diffuse, c.texel.p),
                                                 glm::vec4(c.texel.ambient, c.texel.specular)};
        for (int i = 0; i < 4; ++i) {
            glActiveTexture(GL_TEXTURE0 + i);
            glBindTexture(GL_TEXTURE_2D, gbuffer[i]);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_FLOAT, &texels[i]);
        }

        // A rotated view, so that only its true inverse yields the eye; the
        // block's position is deliberately somewhere else.
        CameraData camera{};
        camera.projection = glm::mat4(1.0f);
        // Many cases look straight down from (0, 5, 0). An up vector of +y would be parallel to
        // that view and leave lookAt without a valid basis, hence the slanted one.
        camera.view = glm::lookAt(c.eye, c.texel.position, glm::vec3(0.3f, 0.1f, -1.0f));
        camera.position = glm::vec3(7.0f, -3.0f, 2.0f);
        cameraUbo.loadSub(&camera, 140, 0);

        // Laid out by hand to match the block: records from byte 0 and the count at 19200, with
        // unused records left zero. At most 300 lights of 64 bytes fit before the count.
        std::vector<std::uint8_t> block(19204, 0);
        if (!c.lights.empty()) // memcpy from an empty vector's null data() is undefined
            std::memcpy(block.data(), c.lights.data(), c.lights.size() * sizeof(LightData));
        std::memcpy(block.data() + 19200, &c.count, 4);
        lightUbo.loadSub(block.data(), 19204, 0);
        Sun sun(c.sunDirection, c.sunColor);
        sunUbo.loadSub(&sun, 32, 0);

        // The texel's one tile lists every light the count admits, as the
        // renderer's lists would at worst.
        EveryLightListed listed(std::clamp(c.count, 0, Light::capacity));
        Target target(1, 1, GL_RGBA32F);
        // Strip order: top left, bottom left, top right, bottom right. The corners span -1 to 1,
        // which covers the whole target.
        Points quad({{-1, 1, 0}, {-1, -1, 0}, {1, 1, 0}, {1, -1, 0}});
        program.use();
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        const glm::vec4 out = target.read()[0];
        // The clear colour has alpha 0.5, so a draw that covered nothing fails here whatever its
        // colour.
        EXPECT_EQ(out.a, 1.0f);
        return glm::vec3(out);
    }

    ShaderProgram program;
    std::array<GLuint, 4> gbuffer{};
    // Size and binding point of each block as the lighting program declares them: camera on 0,
    // lights on 2, sun on 3.
    UBO cameraUbo{140, 0};
    UBO lightUbo{19204, 2};
    UBO sunUbo{32, 3};
};

TEST_F(LightingTest, ShadesOneTexelAsDocumented) {
    const glm::vec3 red(1, 0, 0), none(0.0f), grey(0.4f);
    const glm::vec3 above(0, 5, 0);
    GTexel matte;
    matte.diffuse = glm::vec3(1.0f);
    // With light and eye both straight above, N.H is 1 and even the exponent 1000 leaves the
    // highlight at full strength. An eye taken from the camera block's position would be far off
    // that axis and the highlight would vanish.
    GTexel shiny; // only a highlight, exponent 1000 / p
    shiny.specular = 0.5f;
    GTexel shinyP100 = shiny;
    shinyP100.p = 100.0f; // exponent 10
    GTexel shinyP2000 = shiny;
    shinyP2000.p = 2000.0f; // exponent 0.5, clamped to 1
    // A zero normal stands for a texel without geometry. The white colours are there so that
    // lighting applied by mistake would show up.
    GTexel background;
    background.normal = glm::vec3(0.0f);
    background.diffuse = background.ambient = glm::vec3(1.0f);
    // With the 0.4 grey sun the ambient part is 0.2 * 0.4 = 0.08. Overhead, diffuse adds 0.5 * 0.4
    // = 0.2; at 60 degrees N.L halves that to 0.1, for a total of 0.18.
    GTexel sunlit;
    sunlit.diffuse = glm::vec3(0.5f);
    sunlit.ambient = glm::vec3(0.2f);

    const LightData near = light({0, 2, 0}, red, 10.0f);
    const float atTwo = falloff(2.0f, 10.0f);
    // An eye 60 degrees off the normal with the light straight above: N.H = cos 30.
    const glm::vec3 eye60 = 5.0f * glm::vec3(std::sin(glm::radians(60.0f)), std::cos(glm::radians(60.0f)), 0.0f);
    const float cos30 = std::cos(glm::radians(30.0f));

    // Rows for point lights use a black sun and rows for the sun have a count of 0, so one source
    // is tested at a time. The sun direction points towards the sun: (0, 5, 0) lights a surface
    // facing up.
    const std::vector<LightingCase> cases = {
        {"no geometry is black", background, {near}, 1, {0, 1, 0}, grey, above, none},
        {"sun overhead, unnormalised, plus ambient", sunlit, {}, 0, {0, 5, 0}, grey, above,
         glm::vec3(0.2f * 0.4f + 0.5f * 0.4f)},
        {"sun at 60 degrees", sunlit, {}, 0, {std::sqrt(3.0f), 1, 0}, grey, above, glm::vec3(0.08f + 0.5f * 0.5f * 0.4f)},
        {"sun below the surface leaves ambient", sunlit, {}, 0, {0, -1, 0}, grey, above, glm::vec3(0.08f)},
        {"point light in range", matte, {near}, 1, {0, 1, 0}, none, above, red * atTwo},
        {"light count leaves later records out", matte, {near, near}, 1, {0, 1, 0}, none, above, red * atTwo},
        {"count zero lights nothing", matte, {near}, 0, {0, 1, 0}, none, above, none},
        {"beyond the radius", matte, {light({0, 12, 0}, red, 10.0f)}, 1, {0, 1, 0}, none, above, none},
        {"just inside the radius fades to almost nothing", matte, {light({0, 9.99f, 0}, red, 10.0f)}, 1, {0, 1, 0},
         none, above, red * falloff(9.99f, 10.0f)},
        {"radius zero", matte, {light({0, 1, 0}, red, 0.0f)}, 1, {0, 1, 0}, none, above, none},
        {"behind the surface", matte, {light({0, -2, 0}, red, 10.0f)}, 1, {0, 1, 0}, none, above, none},
        {"spot aimed at the texel", matte, {light({0, 2, 0}, red, 10.0f, spot(0, 35))}, 1, {0, 1, 0}, none, above,
         red * atTwo},
        {"spot 30 degrees off, half-angle 35", matte, {light({0, 2, 0}, red, 10.0f, spot(30, 35))}, 1, {0, 1, 0},
         none, above, red * atTwo},
        {"spot 40 degrees off, half-angle 35", matte, {light({0, 2, 0}, red, 10.0f, spot(40, 35))}, 1, {0, 1, 0},
         none, above, none},
        {"spot aimed away", matte, {light({0, 2, 0}, red, 10.0f, spot(180, 35))}, 1, {0, 1, 0}, none, above, none},
        {"half-angle 180 lights all around", matte, {light({0, 2, 0}, red, 10.0f, spot(180, 180))}, 1, {0, 1, 0},
         none, above, red * atTwo},
        {"highlight with the eye from the inverse view", shiny, {near}, 1, {0, 1, 0}, none, above, red * 0.5f * atTwo},
        {"exponent 1000 / p", shinyP100, {near}, 1, {0, 1, 0}, none, eye60,
         red * 0.5f * std::pow(cos30, 10.0f) * atTwo},
        {"exponent clamped to 1", shinyP2000, {near}, 1, {0, 1, 0}, none, eye60, red * 0.5f * cos30 * atTwo},
        {"sun highlight", shiny, {}, 0, {0, 1, 0}, grey, above, grey * 0.5f},
    };
    for (const LightingCase& c : cases) {
        SCOPED_TRACE(c.label);
        const glm::vec3 got = shade(c);
        // The fixed part of the tolerance covers expected values of 0. The light at 9.99 of radius
        // 10 is expected at roughly 2e-7, far below it, so that row really checks for black.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-4f + 1e-4f * c.expected[i]) << "component " << i;
    }
}

TEST_F(LightingTest, ConeEdgeIsSmoothAndInsideTheHalfAngle) {
    GTexel matte;
    matte.diffuse = glm::vec3(1.0f);
    // Above any ratio the loop can expect, so the first step passes the comparison with its
    // predecessor.
    float previous = 2.0f;
    // Steps of 0.25 are exact in binary, so the loop hits 34 and 35 precisely and the comparisons
    // below are not at the mercy of rounding.
    for (float off = 33.0f; off <= 35.5f; off += 0.25f) {
        SCOPED_TRACE(off);
        const LightingCase c{"", matte, {light({0, 2, 0}, {1, 0, 0}, 10.0f, spot(off, 35))}, 1, {0, 1, 0},
                             glm::vec3(0.0f), {0, 5, 0}, glm::vec3(0.0f)};
        // Dividing by the falloff leaves the cone factor alone: 1 is full light, 0 is outside. Up
        // to 34 degrees it must be 1, from 35 exactly 0, and the three steps between are only
        // required not to rise.
        const float r = shade(c).r / falloff(2.0f, 10.0f);
        EXPECT_LE(r, previous + 1e-5f) << "never brighter further out";
        if (off <= 34.0f) {
            EXPECT_NEAR(r, 1.0f, 1e-4f);
        } else if (off >= 35.0f) {
            EXPECT_EQ(r, 0.0f);
        }
        previous = r;
    }
}

class ForwardProgramTest : public GLTest {
protected:
    void TearDown() override {
        // The tests keep their program in a local variable that is gone by now. Linking made it
        // current, and GL keeps a deleted program alive until it no longer is.
        glUseProgram(0);
        GLTest::TearDown();
    }
};

// Three points in a row seen through identity matrices, drawn as the last
// instance of three: the two lights before it stand far off screen, so what
// shows comes from the third record of the light block. With radius 1 the
// light stands half a unit below the middle point, so the outer points are
// 53 degrees off +y.
TEST_F(ForwardProgramTest, BulbProgramPlacesColoursAndClipsEachInstanceByItsLight) {
    ShaderProgram program;
    ASSERT_EQ(build(program, bulbSources), "");
    CameraData camera{glm::mat4(1.0f), glm::mat4(1.0f), glm::vec3(0.0f)};
    UBO cameraUbo(140, 0);
    cameraUbo.loadSub(&camera, 140, 0);
    // Twelve floats in block layout: ka first, then 9 in kd, ks and p, so a shader that read the
    // wrong member would give a colour far from any expected one.
    const float material[12] = {0.25f, 0.5f, 1.0f, 0, 9, 9, 9, 0, 9, 9, 9, 9};
    UBO materialUbo(48, 1);
    materialUbo.loadSub(material, 48, 0);
    UBO lightUbo(Light::getUBOsize(), 2);
    const glm::mat4 model(1.0f);

    // These components are exact in binary and the target stores 32-bit floats, which is why the
    // pixels can be compared for equality below.
    const glm::vec4 clear(0.25f, 0.5f, 0.75f, 0.5f), ka(0.25f, 0.5f, 1.0f, 1.0f), lit(1.0f, 0.5f, 0.25f, 1.0f);
    const glm::vec3 below(0, -0.5f, 0);
    // One draw of the bulb program; shown holds the expected pixels from left to right.
    struct Case {
        const char* label;
        bool rangeSphere;
        bool lightColour;
        glm::vec3 position;
        float radius;
        glm::vec3 direction;
        float angle;
        std::array<glm::vec4, 3> shown;
    };
    // The points sit at x = -2/3, 0 and 2/3, the centres of three pixels. Moving the light by 2/3
    // shifts the row by one pixel and leaves the left one clear. A radius of 0.25 pulls the outer
    // points to x = 1/6 either side, inside the middle pixel. The last axis, about (1, 0.75), runs
    // through the right point, with the middle one 53 degrees away.
    const Case cases[] = {
        {"a bulb shows its material's colour", false, false, below, 1, {0, 1, 0}, 180, {ka, ka, ka}},
        {"a bulb showing the light's colour", false, true, below, 1, {0, 1, 0}, 180, {lit, lit, lit}},
        {"a bulb ignores the cone", false, false, below, 1, {0, 1, 0}, 35, {ka, ka, ka}},
        {"a bulb ignores the radius", false, false, below, 0.25f, {0, 1, 0}, 180, {ka, ka, ka}},
        {"a bulb follows its light", false, false, below + glm::vec3(2.0f / 3.0f, 0, 0), 1, {0, 1, 0}, 180,
         {clear, ka, ka}},
        {"half-angle 180 draws the whole sphere", true, true, below, 1, {0, 1, 0}, 180, {lit, lit, lit}},
        {"a sphere is scaled by the radius", true, true, below, 0.25f, {0, 1, 0}, 180, {clear, lit, clear}},
        {"half-angle 35 keeps the middle", true, true, below, 1, {0, 1, 0}, 35, {clear, lit, clear}},
        {"unnormalised axis", true, true, below, 1, {0, 4, 0}, 35, {clear, lit, clear}},
        {"half-angle 60 keeps all three", true, true, below, 1, {0, 1, 0}, 60, {lit, lit, lit}},
        {"cone facing away", true, true, below, 1, {0, -1, 0}, 35, {clear, clear, clear}},
        {"cone towards the right", true, true, below, 1, {1, 0.5f / 0.6667f, 0}, 10, {clear, clear, lit}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LightData records[3] = {};
        // Fillers for instances 0 and 1. At (10, 10) they lie outside the view, and their green
        // colour would give them away if the shader picked the wrong record.
        for (LightData& away : records) {
            away.position = glm::vec3(10.0f, 10.0f, 0.0f);
            away.color = glm::vec3(0.0f, 1.0f, 0.0f);
            away.attenuation = glm::vec3(1.0f);
            away.direction = glm::vec4(0, 1, 0, 180);
        }
        records[2].position = c.position;
        records[2].color = glm::vec3(lit);
        records[2].attenuation = glm::vec3(c.radius, 0, 0);
        records[2].direction = glm::vec4(c.direction, c.angle);
        // Writes the three records and leaves the count at byte 19200 alone; the number of spheres
        // comes from the instance count of the draw call.
        lightUbo.loadSub(records, sizeof records, 0);

        Target target(3, 1, GL_RGBA32F);
        Points points({{-2.0f / 3.0f, 0.5f, 0}, {0, 0.5f, 0}, {2.0f / 3.0f, 0.5f, 0}});
        // glUniform calls write to the current program, so this has to come before them.
        program.use();
        glUniformMatrix4fv(static_cast<GLint>(program.getUniformLoc("model")), 1, GL_FALSE, &model[0][0]);
        glUniform1i(static_cast<GLint>(program.getUniformLoc("rangeSphere")), c.rangeSphere);
        glUniform1i(static_cast<GLint>(program.getUniformLoc("lightColour")), c.lightColour);
        glDrawArraysInstanced(GL_POINTS, 0, 3, 3);
        const auto pixels = target.read();
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(pixels[i], c.shown[i]);
        }
    }
}

// One triangle over the whole target, whose model matrix scales unevenly.
TEST_F(ForwardProgramTest, GeometryPassFillsTheGBuffer) {
    ShaderProgram program;
    ASSERT_EQ(build(program, geometrySources), "");
    program.bindTextures(geometrySamplers, 3);

    // Scales first and then moves: (x, y, z) becomes (2x + 1, 4y + 2, z + 3).
    const glm::mat4 model = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)), glm::vec3(2, 4, 1));
    // With the inverse model matrix as the view, the two cancel and clip positions equal the
    // model-space positions, so the triangle's corners can be given in clip space. The position
    // output must still be in world space, which differs clearly from both.
    CameraData camera{glm::mat4(1.0f), glm::inverse(model), glm::vec3(0.0f)};
    UBO cameraUbo(140, 0);
    cameraUbo.loadSub(&camera, 140, 0);
    // In block order: ka (0.5, 0.25, 1), kd (1, 0.5, 0.25), ks (0.2, 0.4, 0.6) and p = 10. The
    // values differ per channel, so swapped members or channels show up.
    const float material[12] = {0.5f, 0.25f, 1.0f, 0, 1.0f, 0.5f, 0.25f, 0, 0.2f, 0.4f, 0.6f, 10.0f};
    UBO materialUbo(48, 1);
    materialUbo.loadSub(material, 48, 0);

    // 1x1 maps: diffuse (1, 0.5, 0), ambient (0, 0.5, 1), specular white.
    const std::uint8_t maps[3][4] = {{255, 128, 0, 255}, {0, 128, 255, 255}, {255, 255, 255, 255}};
    GLuint textures[3];
    glGenTextures(3, textures);
    for (int i = 0; i < 3; ++i) {
        // The unit follows the order of geometrySamplers: diffuse, ambient, specular.
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, maps[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    }
    glActiveTexture(GL_TEXTURE0);

    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    // One format per output, in order of location. They set the tolerances further down: tight for
    // the 32-bit position, looser for the 16-bit normal and diffuse, and about one step of 1/255
    // for the 8-bit target.
    const GLenum formats[4] = {GL_RGB32F, GL_RGB16F, GL_RGBA16F, GL_RGBA8};
    const GLenum drawBuffers[4] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                   GL_COLOR_ATTACHMENT3};
    GLuint fbo, targets[4];
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenTextures(4, targets);
    glActiveTexture(GL_TEXTURE15); // keep the maps on units 0-2 bound
    for (int i = 0; i < 4; ++i) {
        glBindTexture(GL_TEXTURE_2D, targets[i]);
        glTexStorage2D(GL_TEXTURE_2D, 1, formats[i], 4, 4);
        glFramebufferTexture2D(GL_FRAMEBUFFER, drawBuffers[i], GL_TEXTURE_2D, targets[i], 0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    // A framebuffer object draws to its first attachment alone unless told otherwise, so without
    // this call the other three outputs would be lost.
    glDrawBuffers(4, drawBuffers);
    glViewport(0, 0, 4, 4);
    glDisable(GL_DEPTH_TEST);
    glClear(GL_COLOR_BUFFER_BIT);

    VAO vao;
    // One oversized triangle: its long edge passes through the corner (1, 1), so all 16 texels are
    // covered. Normals and texture coordinates are the same at the three corners, so the outputs
    // other than position are constant across it.
    const glm::vec3 positions[3] = {{-1, -1, 0}, {3, -1, 0}, {-1, 3, 0}};
    const glm::vec2 uvs[3] = {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
    const glm::vec3 n = glm::normalize(glm::vec3(1, 1, 0));
    const glm::vec3 normals[3] = {n, n, n};
    BO p(VERTEX, positions, sizeof positions);
    // The pointer call captures the buffer bound at that moment, so it must follow its own
    // buffer's creation and come before the next one.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    BO t(VERTEX, uvs, sizeof uvs);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(1);
    BO nb(VERTEX, normals, sizeof normals);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(2);
    program.use();
    glUniformMatrix4fv(static_cast<GLint>(program.getUniformLoc("model")), 1, GL_FALSE, &model[0][0]);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    // Selects the attachment to read from and leaves it selected, which is why the read buffer is
    // set back before the framebuffer is released.
    auto texel = [](int attachment, int x, int y) {
        glReadBuffer(GL_COLOR_ATTACHMENT0 + attachment);
        glm::vec4 v;
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, &v);
        return v;
    };
    // Texel (1, 2) sits at model-space (-0.25, 0.25, 0).
    const glm::vec3 world = glm::vec3(model * glm::vec4(-0.25f, 0.25f, 0.0f, 1.0f));
    const glm::vec4 position = texel(0, 1, 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(position[i], world[i], 1e-5f) << "position " << i;

    // The inverse transpose, not the model matrix itself, carries normals.
    const glm::vec3 wantNormal = glm::normalize(glm::vec3(0.5f, 0.25f, 0.0f));
    const glm::vec4 normal = texel(1, 1, 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(normal[i], wantNormal[i], 2e-3f) << "normal " << i;

    const glm::vec4 diffuseP = texel(2, 3, 0);
    EXPECT_NEAR(diffuseP.r, 1.0f, 1e-3f);
    // The map byte 128 is 128 / 255, slightly more than a half, and kd halves it to about 0.251.
    EXPECT_NEAR(diffuseP.g, 0.5f * 128.0f / 255.0f, 1e-3f);
    EXPECT_NEAR(diffuseP.b, 0.0f, 1e-3f);
    EXPECT_EQ(diffuseP.a, 10.0f) << "Material.p";

    const glm::vec4 ambientSpecular = texel(3, 0, 3);
    // Half a step of 1/255 is allowed where 0 and 1 are stored exactly, and a whole step where the
    // product has to be rounded.
    EXPECT_NEAR(ambientSpecular.r, 0.0f, 0.5f / 255);
    EXPECT_NEAR(ambientSpecular.g, 0.25f * 128.0f / 255.0f, 1.0f / 255);
    EXPECT_NEAR(ambientSpecular.b, 1.0f, 0.5f / 255);
    // ks averages (0.2 + 0.4 + 0.6) / 3 = 0.4 and the white map leaves it unchanged; in 8 bits
    // that is 102.
    EXPECT_NEAR(ambientSpecular.a, 0.4f, 1.0f / 255) << "mean of ks * specular map";

    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(4, targets);
    glDeleteTextures(3, textures);
    // Puts back the viewport saved before the small framebuffer was set up, and the depth test is
    // switched on again, as the Target destructor does.
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glEnable(GL_DEPTH_TEST);
}

} // namespace
