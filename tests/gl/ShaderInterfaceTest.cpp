// The interface the renderer relies on, program by program: what each of
// the pipeline's programs declares (attributes, uniforms, samplers and their
// units, blocks with their bindings and offsets, outputs), and what the
// geometry and bulb programs write for the passes that read them.

#include "Bindings.h"
#include "Buffers.h"
#include "Camera.h"
#include "GLTest.h"
#include "Lights.h"
#include "MarkerInstance.h"
#include "OffscreenTarget.h"
#include "PipelinePrograms.h"
#include "Renderer.h"
#include "TestPaths.h"
#include "TestPrograms.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

// A uniform block member as the driver is asked about it. The names carry the block's name as a
// prefix ("CameraData.view"), the form in which GL lists members of a block declared with an
// instance name. The offset is in bytes from the start of the block.
struct Member {
    const char* name;
    GLint offset;
};
// The size, in bytes, is where the last member ends, without tail padding. The test accepts a
// reported size from minSize up to, but not including, minSize + 16.
struct Block {
    const char* name;
    GLint binding;
    GLint minSize;
    // May be a selection: members left out here go unchecked, whereas the number of blocks in a
    // program must match exactly.
    std::vector<Member> members;
};
struct Variable {
    const char* name;
    GLenum type;
    GLint location; // of a uniform, -1: not checked; of an input or output, -1: a built-in
};
// One row of the table below, filled by position, so the order of the fields matters. The last
// field has a default, which lets a row without it leave it out.
struct Interface {
    const char* label;
    ShaderProgram (*make)();
    std::vector<Variable> attributes;
    std::vector<Variable> uniforms;
    std::vector<const char*> samplers; // unit = position in the list
    std::vector<Block> blocks;
    std::vector<Variable> outputs;
    // Samplers whose unit the source states, with it.
    std::vector<std::pair<const char*, GLint>> samplersAt = {};
};

// 140 is two 64-byte matrices and a 12-byte vec3 starting at 128. The vec3 has no entry of its
// own, but the size check covers the room it needs.
const Block cameraBlock{"CameraData", binding::cameraBlock, 140, {{"CameraData.projection", 0}, {"CameraData.view", 64}}};
// The three colours each start on a 16-byte boundary as std140 demands, and the scalar p fills the
// gap after ks: 32 + 12 = 44, ending at 48.
const Block materialBlock{"Material",
                          binding::materialBlock,
                          48,
                          {{"Material.ka", 0}, {"Material.kd", 16}, {"Material.ks", 32}, {"Material.p", 44}}};
// A light takes 64 bytes, so 300 of them end at 19200, where count follows and brings the size to
// 19204. Checking records 0, 1 and 299 pins both the stride and the length of the array: the last
// direction lies at 299 * 64 + 48 = 19184.
const Block lightBlock{"Lights",
                       binding::lightBlock,
                       19204,
                       {{"Lights.lights[0].position", 0},
                        {"Lights.lights[0].color", 16},
                        {"Lights.lights[0].attenuation", 32},
                        {"Lights.lights[0].direction", 48},
                        {"Lights.lights[1].position", 64},
                        {"Lights.lights[299].direction", 299 * 64 + 48},
                        {"Lights.count", 19200}}};
const Block sunBlock{"Sun", binding::sunBlock, 32, {{"Sun.direction", 0}, {"Sun.color", 16}}};

// The scalars end at 56 and the array starts at the next multiple of 16, 64. An element takes 48
// bytes, so textures[4].use lies at 64 + 4 * 48 + 32 = 288, and its 16 bytes end the block at 304.
// The scalar alphaCutoff sits in the last four bytes after emissive, 16 + 12 = 28.
const Block pbrMaterialBlock{"PbrMaterial",
                             4,
                             304,
                             {{"PbrMaterial.baseColorFactor", 0},
                              {"PbrMaterial.emissive", 16},
                              {"PbrMaterial.alphaCutoff", 28},
                              {"PbrMaterial.metallic", 32},
                              {"PbrMaterial.roughness", 36},
                              {"PbrMaterial.normalScale", 40},
                              {"PbrMaterial.occlusionStrength", 44},
                              {"PbrMaterial.alphaMode", 48},
                              {"PbrMaterial.doubleSided", 52},
                              {"PbrMaterial.textures[0].row0", 64},
                              {"PbrMaterial.textures[0].row1", 80},
                              {"PbrMaterial.textures[0].use", 96},
                              {"PbrMaterial.textures[4].use", 288}}};

// Shared by the metallic-roughness geometry and blend rows, so a change here changes what is
// demanded of both programs.
const std::vector<Variable> pbrAttributes = {{"position", GL_FLOAT_VEC3, 0}, {"texCoord", GL_FLOAT_VEC2, 1},
                                             {"normal", GL_FLOAT_VEC3, 2},   {"tangent", GL_FLOAT_VEC4, 3},
                                             {"texCoord1", GL_FLOAT_VEC2, 4}, {"colour", GL_FLOAT_VEC4, 5}};
// Units 6 to 10, next to environmentSamplers on 11 to 13. The ranges must stay apart because the
// blend program samples both sets at once.
const std::vector<std::pair<const char*, GLint>> pbrSamplers = {{"baseColorTexture", 6},
                                                                {"metallicRoughnessTexture", 7},
                                                                {"normalTexture", 8},
                                                                {"occlusionTexture", 9},
                                                                {"emissiveTexture", 10}};
const std::vector<std::pair<const char*, GLint>> environmentSamplers = {
    {"environmentIrradiance", 11}, {"environmentSpecular", 12}, {"environmentBrdf", 13}};

std::vector<std::pair<const char*, GLint>> joined(std::vector<std::pair<const char*, GLint>> a,
                                                  const std::vector<std::pair<const char*, GLint>>& b) {
    // The first list was taken by value, so appending changes a copy and the shared constants stay
    // as they are.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The rows copy the blocks and lists defined above while this table is initialised. Within one
// source file that happens in order of definition, so those constants must stay above it.
const std::vector<Interface> interfaces = {
    {"geometry",
     makeGeometryProgram,
     {{"position", GL_FLOAT_VEC3, binding::position},
      {"texCoord", GL_FLOAT_VEC2, binding::texCoord},
      {"normal", GL_FLOAT_VEC3, binding::normal}},
     {{"model", GL_FLOAT_MAT4, -1}},
     {"tex_diffuse", "tex_ambient", "tex_specular"},
     {cameraBlock, materialBlock},
     {{"gPosition", GL_FLOAT_VEC4, 0},
      {"gNormal", GL_FLOAT_VEC3, 1},
      {"gDiffuseP", GL_FLOAT_VEC4, 2},
      {"gAmbientSpecular", GL_FLOAT_VEC4, 3}}},
    {"metallic-roughness geometry",
     makePbrGeometryProgram,
     pbrAttributes,
     {{"model", GL_FLOAT_MAT4, -1}},
     {},
     {cameraBlock, pbrMaterialBlock},
     {{"gPosition", GL_FLOAT_VEC4, 0},
      {"gNormal", GL_FLOAT_VEC3, 1},
      {"gDiffuseP", GL_FLOAT_VEC4, 2},
      {"gAmbientSpecular", GL_FLOAT_VEC4, 3}},
     pbrSamplers},
    {"lighting",
     makeLightingProgram,
     {{"position", GL_FLOAT_VEC3, 0}},
     {{"environmentStrength", GL_FLOAT, -1},
      {"environmentShown", GL_BOOL, -1},
      {"toneMapsHere", GL_BOOL, -1},
      {"exposure", GL_FLOAT, -1},
      {"toneMap", GL_INT, -1}},
     {"gPosition", "gNormal", "gDiffuseP", "gAmbientSpecular"},
     {cameraBlock, lightBlock, sunBlock},
     {{"fragColor", GL_FLOAT_VEC4, 0}},
     environmentSamplers},
    {"blend",
     makeBlendProgram,
     pbrAttributes,
     {{"model", GL_FLOAT_MAT4, -1}, {"environmentStrength", GL_FLOAT, -1}},
     {},
     {cameraBlock, lightBlock, sunBlock, pbrMaterialBlock},
     {{"fragColor", GL_FLOAT_VEC4, 0}},
     joined(pbrSamplers, environmentSamplers)},
    {"tone mapping",
     makeToneMapProgram,
     {{"position", GL_FLOAT_VEC3, 0}},
     {{"exposure", GL_FLOAT, -1}, {"toneMap", GL_INT, -1}},
     {},
     {cameraBlock},
     {{"fragColor", GL_FLOAT_VEC4, 0}},
     {{"radiance", 14}}},
    {"bulb",
     makeBulbProgram,
     {{"position", GL_FLOAT_VEC3, binding::position}, {"instance", GL_UNSIGNED_INT_VEC4, binding::markerInstance}},
     {{"model", GL_FLOAT_MAT4, -1}, {"lightColour", GL_BOOL, -1}},
     {},
     {cameraBlock, materialBlock, lightBlock},
     {{"fragColor", GL_FLOAT_VEC4, 0}}},
    {"range sphere",
     makeRangeSphereProgram,
     {{"position", GL_FLOAT_VEC3, binding::position}, {"instance", GL_UNSIGNED_INT_VEC4, binding::markerInstance}},
     {},
     {},
     {cameraBlock, lightBlock},
     {{"fragColor", GL_FLOAT_VEC4, 0}}},
};

// Asks for a single integer property of a named program resource. A name the program doesn't have
// yields -12345, which equals no GL type, so a caller comparing types fails with a recognisable
// number.
GLint resourceInt(GLuint program, GLenum interface, const char* name, GLenum property) {
    const GLuint index = glGetProgramResourceIndex(program, interface, name);
    // The linker drops a variable that nothing uses, so a name present in the source can still end
    // up here.
    if (index == GL_INVALID_INDEX)
        return -12345;
    GLint value = -1;
    glGetProgramResourceiv(program, interface, index, 1, &property, 1, nullptr, &value);
    return value;
}

// Each variable of a program's `interface` (GL_PROGRAM_INPUT or _OUTPUT)
// at its location, as `location` finds it, and of its type.
void expectVariables(GLuint program, GLenum interface, GLint (*location)(GLuint, const GLchar*),
                     const std::vector<Variable>& variables) {
    // The location alone can't prove that a variable exists: GL answers -1 both for a built-in and
    // for a name it doesn't know. The type comparison separates the two, since resourceInt gives
    // -12345 for an unknown name.
    for (const Variable& v : variables) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(location(program, v.name), v.location);
        EXPECT_EQ(resourceInt(program, interface, v.name, GL_TYPE), static_cast<GLint>(v.type));
    }
}

using ShaderTest = GLTest;

// Attributes, blocks and outputs are compared by name and by total, so an extra one fails the
// test. Uniforms and samplers are looked up by name with no total, so a new one passes until it is
// added to the table.
TEST_F(ShaderTest, EveryProgramBuildsSilentlyWithItsInterface) {
    for (const Interface& want : interfaces) {
        SCOPED_TRACE(want.label);
        // Building through the capture turns a mere warning from the compiler or linker into a
        // failure, even when the program links.
        const BuiltProgram built = buildCapturingLogs(want.make);
        EXPECT_EQ(built.printed, "") << "compiler or linker said something";
        const GLuint h = built.program.handler;
        // Stops the test here, since the queries below mean nothing on a program that failed to
        // link.
        ASSERT_EQ(programInt(h, GL_LINK_STATUS), GL_TRUE);
        // One vertex and one fragment shader, still attached after linking.
        EXPECT_EQ(programInt(h, GL_ATTACHED_SHADERS), 2);

        expectVariables(h, GL_PROGRAM_INPUT, glGetAttribLocation, want.attributes);
        // With the listed names found above, an equal total means that there is no further active
        // attribute.
        EXPECT_EQ(programInt(h, GL_ACTIVE_ATTRIBUTES), static_cast<GLint>(want.attributes.size()));

        for (const Variable& u : want.uniforms) {
            SCOPED_TRACE(u.name);
            EXPECT_NE(glGetUniformLocation(h, u.name), -1);
            EXPECT_EQ(resourceInt(h, GL_UNIFORM, u.name, GL_TYPE), static_cast<GLint>(u.type));
        }
        // The builder has pointed each sampler at its unit.
        for (std::size_t unit = 0; unit < want.samplers.size(); ++unit) {
            const char* name = want.samplers[unit];
            SCOPED_TRACE(name);
            EXPECT_EQ(resourceInt(h, GL_UNIFORM, name, GL_TYPE), GL_SAMPLER_2D);
            GLint value = -1;
            // The value of a sampler uniform is the number of the texture unit it reads, not a
            // texture name.
            glGetUniformiv(h, glGetUniformLocation(h, name), &value);
            EXPECT_EQ(value, static_cast<GLint>(unit));
        }
        for (const auto& [name, unit] : want.samplersAt) {
            SCOPED_TRACE(name);
            EXPECT_EQ(resourceInt(h, GL_UNIFORM, name, GL_TYPE), GL_SAMPLER_2D);
            GLint value = -1;
            glGetUniformiv(h, glGetUniformLocation(h, name), &value);
            EXPECT_EQ(value, unit);
        }

        EXPECT_EQ(programInt(h, GL_ACTIVE_UNIFORM_BLOCKS), static_cast<GLint>(want.blocks.size()));
        for (const Block& b : want.blocks) {
            SCOPED_TRACE(b.name);
            const GLuint index = glGetUniformBlockIndex(h, b.name);
            // An unknown block ends the test, because the index is passed on to the queries below.
            ASSERT_NE(index, GL_INVALID_INDEX);
            GLint binding = -1, size = -1;
            glGetActiveUniformBlockiv(h, index, GL_UNIFORM_BLOCK_BINDING, &binding);
            glGetActiveUniformBlockiv(h, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            EXPECT_EQ(binding, b.binding) << "the binding must be stated in the source";
            // Drivers round the data size up (144 and 19216 on Mesa).
            EXPECT_GE(size, b.minSize);
            // The margin stays below one 16-byte step. For the camera block, 140 to 155 pass, so
            // 144 is accepted and a block with another vec4 at its end is not.
            EXPECT_LT(size, b.minSize + 16);
            for (const Member& m : b.members) {
                SCOPED_TRACE(m.name);
                GLuint member = GL_INVALID_INDEX;
                // Leaves GL_INVALID_INDEX in member for a name that isn't active, which the next
                // check catches before the index is used.
                glGetUniformIndices(h, 1, &m.name, &member);
                ASSERT_NE(member, GL_INVALID_INDEX);
                GLint offset = -1;
                glGetActiveUniformsiv(h, 1, &member, GL_UNIFORM_OFFSET, &offset);
                EXPECT_EQ(offset, m.offset);
            }
        }

        expectVariables(h, GL_PROGRAM_OUTPUT, glGetFragDataLocation, want.outputs);
        // Counted through the interface query, as GL has no plain program parameter for the number
        // of outputs.
        GLint outputs = -1;
        glGetProgramInterfaceiv(h, GL_PROGRAM_OUTPUT, GL_ACTIVE_RESOURCES, &outputs);
        EXPECT_EQ(outputs, static_cast<GLint>(want.outputs.size()));
    }
}

// Each shader states every binding it reads, as the bindings table names
// it: linked straight from its files, without the C++ that points samplers
// at units, every sampler already reads its unit. No vertex stage reads a
// storage block, which GL 4.6 need not offer there.
TEST_F(ShaderTest, EveryShaderStatesTheBindingsOfTheTable) {
    struct Sampler {
        const char* name;
        unsigned int unit;
    };
    struct Files {
        const char* vertex;
        const char* fragment;
        std::vector<Sampler> samplers;
    };
    const std::vector<Sampler> gBufferSamplers = {{"gPosition", binding::gPosition},
                                                  {"gNormal", binding::gNormal},
                                                  {"gDiffuseP", binding::gDiffuseP},
                                                  {"gAmbientSpecular", binding::gAmbientSpecular}};
    // A copy, so the G-buffer view program further down is still checked against the four G-buffer
    // samplers without the tile lists.
    std::vector<Sampler> lightingSamplers = gBufferSamplers;
    lightingSamplers.push_back({"tileLights", binding::tileLists});
    const Files programs[] = {
        {"shaders/gshader.vert", "shaders/gshader.frag", {{"tex_diffuse", 0}, {"tex_ambient", 1}, {"tex_specular", 2}}},
        {"shaders/quad.vert", "shaders/lighting.frag", lightingSamplers},
        {"shaders/quad.vert", "shaders/gbuffer_view.frag", gBufferSamplers},
        {"shaders/quad.vert", "shaders/depth_copy.frag", {{"gDepth", binding::gDepth}}},
        {"shaders/bulb.vert", "shaders/bulb.frag", {{"moreLights", binding::moreLights}}},
        {"shaders/range_sphere.vert", "shaders/range_sphere.frag", {{"moreLights", binding::moreLights}}},
    };
    for (const Files& files : programs) {
        SCOPED_TRACE(files.fragment);
        // Built from the two files directly and not by one of the make functions in the table
        // above. A sampler without a stated binding reads unit 0 after linking, so a unit other
        // than 0 shows that the source states it.
        const ShaderProgram program = makeProgram(files.vertex, files.fragment);
        const GLuint h = program.handler;
        ASSERT_EQ(programInt(h, GL_LINK_STATUS), GL_TRUE);
        for (const Sampler& sampler : files.samplers) {
            SCOPED_TRACE(sampler.name);
            GLint unit = -1;
            glGetUniformiv(h, glGetUniformLocation(h, sampler.name), &unit);
            EXPECT_EQ(unit, static_cast<GLint>(sampler.unit));
        }
        // Stays 0 for a program without storage blocks, and the loop is then skipped.
        GLint storageBlocks = 0;
        glGetProgramInterfaceiv(h, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &storageBlocks);
        for (GLint block = 0; block < storageBlocks; ++block) {
            // Reported per block as 1 or 0. A block that the fragment stage alone reads gives 0
            // and passes.
            const GLenum property = GL_REFERENCED_BY_VERTEX_SHADER;
            GLint referenced = -1;
            glGetProgramResourceiv(h, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(block), 1, &property, 1, nullptr,
                                   &referenced);
            EXPECT_EQ(referenced, 0) << "storage block " << block << " in the vertex stage";
        }
    }
}

// The programs for more lights than the block holds read the records past
// it on their own unit, beside the lists and the units every lit program
// samples, each unit of the table named once.
TEST_F(ShaderTest, TheManyLightsProgramsReadTheRecordsPastTheBlockOnTheirUnit) {
    struct Program {
        const char* label;
        ShaderProgram (*make)();
        std::vector<std::pair<const char*, GLint>> samplers;
    };
    // These two samplers come on top of those the ordinary lighting and blend programs use;
    // joined() adds the shared sets for each program.
    const std::vector<std::pair<const char*, GLint>> listed = {{"moreLights", binding::moreLights},
                                                               {"tileLights", binding::tileLists}};
    const Program programs[] = {
        {"lighting", makeManyLightsProgram, joined(listed, environmentSamplers)},
        {"blend", makeManyLightsBlendProgram, joined(joined(listed, environmentSamplers), pbrSamplers)},
    };
    for (const Program& p : programs) {
        SCOPED_TRACE(p.label);
        const ShaderProgram program = p.make();
        const GLuint h = program.handler;
        ASSERT_EQ(programInt(h, GL_LINK_STATUS), GL_TRUE);
        // Collects the units as the driver reports them, not as the table wants them, so the
        // checks after the loop judge the linked program itself.
        std::vector<GLint> units;
        for (const auto& [name, expected] : p.samplers) {
            SCOPED_TRACE(name);
            GLint unit = -1;
            glGetUniformiv(h, glGetUniformLocation(h, name), &unit);
            EXPECT_EQ(unit, expected);
            units.push_back(unit);
        }
        // Sorting puts equal units side by side, where adjacent_find sees them, and leaves the
        // highest at the back. Units 11, 12, 12, for instance, would stop at the first 12.
        std::sort(units.begin(), units.end());
        EXPECT_EQ(std::adjacent_find(units.begin(), units.end()), units.end()) << "a unit read twice";
        // The highest unit stands for the rest: if it is below the table's total, so are the
        // others. back() needs a non-empty list, which both rows provide.
        EXPECT_LT(units.back(), static_cast<GLint>(binding::textureUnitsUsed));
    }
}

// Works on the text of the composed source, not on a compiled program, so the searches also match
// inside comments and depend on exact spacing.
TEST_F(ShaderTest, LightingEquationIsAboveTheEntryPointMarker) {
    const std::string source = readShaderSource(sourcePath("shaders/lighting.frag").c_str()).text;
    const std::string marker = "// ---- G-buffer entry point";
    const auto at = source.find(marker);
    ASSERT_NE(at, std::string::npos);
    // Searching on from at + 1 finds a second marker, which would make the split into two halves
    // ambiguous.
    EXPECT_EQ(source.find(marker, at + 1), std::string::npos) << "one marker only";
    const std::string above = source.substr(0, at);
    const std::string below = source.substr(at);
    // The whole signature is compared as text, so renaming a parameter or breaking the line
    // differently in the shader fails here and needs the same change.
    EXPECT_NE(above.find("vec3 shade(vec3 P, vec3 N, vec3 diffuse, float p, vec3 ambient, float specular, vec3 eye)"),
              std::string::npos);
    EXPECT_NE(below.find("shade("), std::string::npos);
    // The shading code above the marker must get its inputs as parameters. Naming a G-buffer
    // sampler there, even in a comment, fails the test.
    for (const char* gbufferOnly : {"gPosition", "gNormal", "gDiffuseP", "gAmbientSpecular"})
        EXPECT_EQ(above.find(gbufferOnly), std::string::npos) << gbufferOnly;
    for (const char* block : {"uniform Lights", "uniform Sun"})
        EXPECT_EQ(below.find(block), std::string::npos) << block;
}

// ---------------------------------------------------------------------------
// What the geometry and bulb programs write. Each case renders into a tiny
// off-screen target.

class ForwardProgramTest : public GLTest {
protected:
    // Runs after the test body's locals are gone. GL keeps a deleted program alive for as long as
    // it is in use, so unbinding comes first and the base class then checks or cleans up without
    // one bound.
    void TearDown() override {
        glUseProgram(0);
        GLTest::TearDown();
    }
};

// The camera and material blocks of a draw, at binding points 0 and 1.
// `material` is the 48-byte std140 block as twelve floats.
struct CameraAndMaterial {
    // The array reference accepts exactly twelve floats, which are the 48 bytes loaded below. The
    // 140 bytes are the two matrices and the vec3 at the start of CameraData.
    CameraAndMaterial(const CameraData& data, const float (&material)[12]) {
        camera.loadSub(&data, 140, 0);
        // The parameter hides the member of the same name, hence this->.
        this->material.loadSub(material, 48, 0);
    }
    // These initialisers run before the constructor's body, so both buffers exist when it loads
    // them. They belong to the object, which has to stay in scope until the draw is done.
    UBO camera{140, 0};
    UBO material{48, 1};
};

// One vertex buffer on attribute 0.
class Points {
public:
    explicit Points(const std::vector<glm::vec3>& positions)
        : vbo(VERTEX, positions.data(), static_cast<int>(positions.size() * sizeof(glm::vec3))) {
        // Records the buffer bound at this moment into the current vertex array. The stride of 0
        // means tightly packed positions, 12 bytes apart.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(0);
    }
    // Must stay declared before vbo: members are built in order of declaration, and the vertex
    // array has to be there before the buffer and the attribute set-up that refers to it.
    VAO vao;
    BO vbo;
};

// Three points in a row seen through identity matrices, drawn as instance 1
// of the instance attribute, which names light 2: the two lights before it
// stand far off screen, so what shows comes from the third record of the
// light block, found through the instance's index.
TEST_F(ForwardProgramTest, BulbProgramPlacesAndColoursEachInstanceByItsLight) {
    BuiltProgram built = buildCapturingLogs(makeBulbProgram);
    ASSERT_EQ(built.printed, "");
    ShaderProgram& program = built.program;
    // Identity matrices make positions clip coordinates. The first three floats are ka; the 9s
    // fill the other colours and p, so reading a wrong member gives a colour no case expects.
    const CameraAndMaterial blocks({glm::mat4(1.0f), glm::mat4(1.0f), glm::vec3(0.0f)},
                                   {0.25f, 0.5f, 1.0f, 0, 9, 9, 9, 0, 9, 9, 9, 9});
    UBO lightUbo(Light::getUBOsize(), 2);
    // The first component is the light's index. Element 1 names light 2, while elements 0 and 2
    // name the lights off screen, so a wrong element or an index taken from the instance number
    // shows up.
    const glm::uvec4 instances[3] = {glm::uvec4(0u), glm::uvec4(2u, 0u, 0u, 0u), glm::uvec4(1u, 0u, 0u, 0u)};
    BO instanceBuffer(VERTEX, instances, sizeof instances);
    const glm::mat4 model(1.0f);

    // `clear` is the target's background: no point drew there.
    const glm::vec4 clear(0.25f, 0.5f, 0.75f, 0.5f), ka(0.25f, 0.5f, 1.0f, 1.0f), lit(1.0f, 0.5f, 0.25f, 1.0f);
    // The points are drawn at y = 0.5, and a light at y = -0.5 moves them to 0, the middle of the
    // single row of pixels.
    const glm::vec3 below(0, -0.5f, 0);
    struct Case {
        const char* label;
        bool lightColour;
        glm::vec3 position;
        float radius;
        float angle;
        std::array<glm::vec4, 3> shown;
    };
    // In the last case the light shifts the points by 2/3, one pixel of the three-wide target.
    // They land at 0, 2/3 and 4/3: the left pixel keeps the background and the third point falls
    // outside.
    const Case cases[] = {
        {"a bulb shows its material's colour", false, below, 1, 180, {ka, ka, ka}},
        {"a bulb showing the light's colour", true, below, 1, 180, {lit, lit, lit}},
        {"a bulb ignores the cone", false, below, 1, 35, {ka, ka, ka}},
        {"a bulb ignores the radius", false, below, 0.25f, 180, {ka, ka, ka}},
        {"a bulb follows its light", false, below + glm::vec3(2.0f / 3.0f, 0, 0), 1, 180, {clear, ka, ka}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LightData records[3] = {};
        // The decoys are green and far outside the clip volume. Using one of them by mistake
        // leaves the background or shows a colour that no case expects.
        for (LightData& away : records) {
            away.position = glm::vec3(10.0f, 10.0f, 0.0f);
            away.color = glm::vec3(0.0f, 1.0f, 0.0f);
            away.attenuation = glm::vec3(1.0f);
            away.direction = glm::vec4(0, 1, 0, 180);
        }
        records[2].position = c.position;
        records[2].color = glm::vec3(lit);
        records[2].attenuation = glm::vec3(c.radius, 0, 0);
        records[2].direction = glm::vec4(0, 1, 0, c.angle);
        lightUbo.loadSub(records, sizeof records, 0);

        // The float format stores the colours unrounded, and values such as 0.25 and 0.75 are
        // exact in binary, which is why the pixels can be compared for equality.
        OffscreenTarget target(3, 1, GL_RGBA32F, TargetDepth::none, clear);
        // The x positions are the centres of the three pixels: (-2/3 + 1) / 2 * 3 = 0.5. This
        // comes before the instance attribute is attached, which needs this vertex array to be
        // current.
        Points points({{-2.0f / 3.0f, 0.5f, 0}, {0, 0.5f, 0}, {2.0f / 3.0f, 0.5f, 0}});
        attachMarkerInstances(instanceBuffer);
        program.use();
        glUniformMatrix4fv(static_cast<GLint>(program.getUniformLoc("model")), 1, GL_FALSE, &model[0][0]);
        glUniform1i(static_cast<GLint>(program.getUniformLoc("lightColour")), c.lightColour);
        // One instance, with base instance 1: the instance attribute is fetched from element 1,
        // although gl_InstanceID is still 0 in the shader.
        glDrawArraysInstancedBaseInstance(GL_POINTS, 0, 3, 1, 1);
        const auto pixels = target.colours();
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(pixels[i], c.shown[i]);
        }
    }
}

// One triangle over the whole G-buffer, whose model matrix scales unevenly.
TEST_F(ForwardProgramTest, GeometryPassFillsTheGBuffer) {
    BuiltProgram built = buildCapturingLogs(makeGeometryProgram);
    ASSERT_EQ(built.printed, "");
    ShaderProgram& program = built.program;

    const glm::mat4 model = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)), glm::vec3(2, 4, 1));
    // The view undoes the model matrix, so the triangle's model-space positions are also its clip
    // coordinates, while world positions and normals still feel the uneven scale. The material is
    // ka (0.5, 0.25, 1), kd (1, 0.5, 0.25), ks (0.2, 0.4, 0.6) and p 10.
    const CameraAndMaterial blocks({glm::mat4(1.0f), glm::inverse(model), glm::vec3(0.0f)},
                                   {0.5f, 0.25f, 1.0f, 0, 1.0f, 0.5f, 0.25f, 0, 0.2f, 0.4f, 0.6f, 10.0f});

    // 1x1 maps: diffuse (1, 0.5, 0), ambient (0, 0.5, 1), specular white.
    const std::uint8_t maps[3][4] = {{255, 128, 0, 255}, {0, 128, 255, 255}, {255, 255, 255, 255}};
    GLuint textures[3];
    glGenTextures(3, textures);
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, maps[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    }
    glActiveTexture(GL_TEXTURE0);

    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    glActiveTexture(GL_TEXTURE15); // the targets bind where they do not replace the maps on units 0-2
    GBuffer gBuffer(4, 4, depthStencilOf(0));
    glActiveTexture(GL_TEXTURE0);
    gBuffer.framebuffer.use(GL_FRAMEBUFFER);
    glViewport(0, 0, 4, 4);
    // The clear below covers colour alone, so the depth buffer's contents must not decide whether
    // the triangle is drawn.
    glDisable(GL_DEPTH_TEST);
    glClear(GL_COLOR_BUFFER_BIT);

    VAO vao;
    // Reaching to 3 on both axes, the triangle covers the whole square from -1 to 1, so any texel
    // can be read back.
    const glm::vec3 positions[3] = {{-1, -1, 0}, {3, -1, 0}, {-1, 3, 0}};
    const glm::vec2 uvs[3] = {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
    const glm::vec3 n = glm::normalize(glm::vec3(1, 1, 0));
    const glm::vec3 normals[3] = {n, n, n};
    // An attribute pointer takes the buffer bound when it is set, so each buffer has to be created
    // directly before its own pointer call.
    BO p(VERTEX, positions, sizeof positions);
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

    // Reads from the framebuffer bound for reading, so it works only while the G-buffer is still
    // bound. A channel that the attachment lacks comes back as 0, or 1 for alpha.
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

    // Colour and texture coordinates don't vary over the triangle, so any texel will do. The
    // wanted values are kd times the diffuse map: 1 * 1, 0.5 * 128/255 = 0.251 and 0.25 * 0.
    const glm::vec4 diffuseP = texel(2, 3, 0);
    EXPECT_NEAR(diffuseP.r, 1.0f, 1e-3f);
    EXPECT_NEAR(diffuseP.g, 0.5f * 128.0f / 255.0f, 1e-3f);
    EXPECT_NEAR(diffuseP.b, 0.0f, 1e-3f);
    EXPECT_EQ(diffuseP.a, 10.0f) << "Material.p";

    // The colour is ka times the ambient map: 0.5 * 0, 0.25 * 128/255 = 0.125 and 1 * 1. Alpha is
    // (0.2 + 0.4 + 0.6) / 3 = 0.4 under the white map. The tolerances are one step of an 8-bit
    // channel, or half a step where the value is exactly 0 or 1.
    const glm::vec4 ambientSpecular = texel(3, 0, 3);
    EXPECT_NEAR(ambientSpecular.r, 0.0f, 0.5f / 255);
    EXPECT_NEAR(ambientSpecular.g, 0.25f * 128.0f / 255.0f, 1.0f / 255);
    EXPECT_NEAR(ambientSpecular.b, 1.0f, 0.5f / 255);
    EXPECT_NEAR(ambientSpecular.a, 0.4f, 1.0f / 255) << "mean of ks * specular map";

    FBO::useDefault(GL_FRAMEBUFFER);
    glDeleteTextures(3, textures);
    // Puts back the viewport read before the G-buffer was set up; the depth test is simply
    // switched on again, not restored from a saved value.
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glEnable(GL_DEPTH_TEST);
}

} // namespace
