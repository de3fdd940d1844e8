// The pipeline's programs, built from their shader files, and the full-screen quad.

#include "PipelinePrograms.h"

#include "Bindings.h"

#include <glm/glm.hpp>

#include <iterator>

namespace {

// Unit i samples names[i].
const char* materialSamplers[] = {"tex_diffuse", "tex_ambient", "tex_specular"};
// The position is the texture unit here too: gPosition reads unit 0 and gAmbientSpecular unit 3.
// Reordering the names changes which texture each sampler reads.
const char* gBufferSamplers[] = {"gPosition", "gNormal", "gDiffuseP", "gAmbientSpecular"};

// A program that draws the full-screen quad over the four G-buffer targets.
ShaderProgram makeGBufferReader(const char* fragmentPath) {
    ShaderProgram program = makeProgram("shaders/quad.vert", fragmentPath);
    bindGBufferSamplers(program);
    return program;
}

// The program of the two files with MANY_LIGHTS defined in the fragment
// shader: lights 300 and up read from the buffer texture on unit
// binding::moreLights.
ShaderProgram makeManyLightsVariant(const char* vertexPath, const char* fragmentPath) {
    // Loaded stage by stage because the define goes to the fragment shader alone; the vertex
    // shader is the same as in the plain program. Both stages must be loaded before the link.
    ShaderProgram program;
    program.load(GL_VERTEX_SHADER, vertexPath);
    program.load(GL_FRAGMENT_SHADER, fragmentPath, "#define MANY_LIGHTS\n");
    program.link();
    return program;
}

} // namespace

ShaderProgram makeGeometryProgram() {
    ShaderProgram program = makeProgram("shaders/gshader.vert", "shaders/gshader.frag");
    // Sampler units are uniform values, which last until the program is linked again, so setting
    // them once at creation is enough.
    bindMaterialSamplers(program);
    return program;
}

// Shares its vertex shader with makeGeometryProgram, so a change to gshader.vert reaches both, and
// the blend programs too. The material sampler names are not bound for this one.
ShaderProgram makePbrGeometryProgram() { return makeProgram("shaders/gshader.vert", "shaders/gshader_pbr.frag"); }

ShaderProgram makeBlendProgram() { return makeProgram("shaders/gshader.vert", "shaders/blend.frag"); }

ShaderProgram makeLightingProgram() { return makeGBufferReader("shaders/lighting.frag"); }

ShaderProgram makeManyLightsProgram() {
    // The variant helper binds no samplers, so the G-buffer's are bound here, as makeGBufferReader
    // does for the plain lighting program.
    ShaderProgram program = makeManyLightsVariant("shaders/quad.vert", "shaders/lighting.frag");
    bindGBufferSamplers(program);
    return program;
}

ShaderProgram makeManyLightsBlendProgram() { return makeManyLightsVariant("shaders/gshader.vert", "shaders/blend.frag"); }

ShaderProgram makeToneMapProgram() { return makeProgram("shaders/quad.vert", "shaders/tonemap.frag"); }

ShaderProgram makeGBufferViewProgram() { return makeGBufferReader("shaders/gbuffer_view.frag"); }

ShaderProgram makeDepthCopyProgram() {
    ShaderProgram program = makeProgram("shaders/quad.vert", "shaders/depth_copy.frag");
    // glUniform1i writes to the program in use, so this one has to be current here. The depth
    // sampler gets its unit from Bindings.h instead of an array position.
    glUniform1i(static_cast<GLint>(program.getUniformLoc("gDepth")), static_cast<GLint>(binding::gDepth));
    return program;
}

ShaderProgram makeBulbProgram() { return makeProgram("shaders/bulb.vert", "shaders/bulb.frag"); }

ShaderProgram makeRangeSphereProgram() {
    return makeProgram("shaders/range_sphere.vert", "shaders/range_sphere.frag");
}

void bindMaterialSamplers(ShaderProgram& program) {
    // The count follows the array, so a name added at the end takes the next unit without a change
    // here.
    program.bindTextures(materialSamplers, static_cast<int>(std::size(materialSamplers)));
}

void bindGBufferSamplers(ShaderProgram& program) {
    program.bindTextures(gBufferSamplers, static_cast<int>(std::size(gBufferSamplers)));
}

Model makeFullScreenQuad() {
    // Top left, bottom left, top right, bottom right: the full -1 to 1 range of clip space in x
    // and y.
    const glm::vec3 corners[] = {{-1, 1, 0}, {-1, -1, 0}, {1, 1, 0}, {1, -1, 0}};
    // Two triangles sharing the diagonal from corner 1 to corner 2, both counter-clockwise, so
    // face culling treats them alike.
    const unsigned int indices[] = {0, 1, 2, 2, 1, 3};
    Model quad(nullptr);
    // The 4 and the 6 are the lengths of the arrays above and must change with them.
    quad.load_verteces(corners, 4);
    quad.load_indices(indices, 6);
    return quad;
}
