// The range spheres traced per pixel over the tile lists, the design
// measured against the program's segments: one triangle over the window,
// whose fragments walk their tile's list of lights and keep the nearest
// hit of their ray on a sphere's ring or meridian
// (screen-spheres/range_sphere.frag). What it costs follows the pixels and
// the lists' lengths, not a count of segments. The benchmark links it in
// place of src/render/RangeSpheres.cpp and runs it with the shaders of
// bench/screen-spheres/.
//
// It reads the lists the lighting pass left bound on unit
// binding::tileLists. Up to the light block's 300 lights those are the
// lists of the lights' footprints, which hold every light whose sphere may
// show on a tile, over the background or in front of the scene; past them
// the lists' depth step has cleared the lights that miss their tiles'
// surfaces, and this pass would need the footprints' lists kept apart.

#include "RangeSpheres.h"

#include "Buffers.h"
#include "Camera.h"
#include "PipelinePrograms.h"

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include <numeric>
#include <string>

// The lines' count is chosen per pixel, so one group serves every size.
int rangeSphereLevel(const TileLightLists::LightOnScreen&, float, float) { return 0; }

namespace {

// Where the ray through window position (x, y) crosses the plane of
// normalised depth z.
glm::dvec3 unproject(const glm::dmat4& inverseViewProjection, const glm::ivec4& viewport, double x, double y,
                     double z) {
    const glm::dvec4 ndc((x - viewport[0]) / viewport[2] * 2.0 - 1.0, (y - viewport[1]) / viewport[3] * 2.0 - 1.0,
                         z, 1.0);
    const glm::dvec4 world = inverseViewProjection * ndc;
    return glm::dvec3(world) / world.w;
}

// Sets the plane's point at window position (0, 0) and its change per
// pixel along x and y as the uniforms `name`0, `name`Dx and `name`Dy.
void setPlaneUniforms(ShaderProgram& program, const std::string& name, const glm::dmat4& inverseViewProjection,
                      const glm::ivec4& viewport, double z) {
    const glm::dvec3 at = unproject(inverseViewProjection, viewport, 0.0, 0.0, z);
    const glm::vec3 dx(unproject(inverseViewProjection, viewport, 1.0, 0.0, z) - at);
    const glm::vec3 dy(unproject(inverseViewProjection, viewport, 0.0, 1.0, z) - at);
    const glm::vec3 origin(at);
    glUniform3fv(static_cast<GLint>(program.getUniformLoc((name + "0").c_str())), 1, glm::value_ptr(origin));
    glUniform3fv(static_cast<GLint>(program.getUniformLoc((name + "Dx").c_str())), 1, glm::value_ptr(dx));
    glUniform3fv(static_cast<GLint>(program.getUniformLoc((name + "Dy").c_str())), 1, glm::value_ptr(dy));
}

} // namespace

struct RangeSpheres::Parts {
    ShaderProgram program = makeRangeSphereProgram();
    // The triangle's corners come from the vertex index; a core context
    // still draws only with a vertex array bound.
    VAO noAttributes;
};

RangeSpheres::RangeSpheres(BO&) : parts(std::make_unique<Parts>()) {}

RangeSpheres::~RangeSpheres() = default;

void RangeSpheres::draw(const unsigned int*, const unsigned int* count) {
    if (std::accumulate(count, count + maxRangeSphereLevels, 0u) == 0u)
        return;
    ShaderProgram& program = parts->program;
    program.use();
    glm::ivec4 viewport;
    glGetIntegerv(GL_VIEWPORT, glm::value_ptr(viewport));
    const glm::mat4 viewProjection = Camera::current()->getVP();
    const glm::dmat4 inverseViewProjection = glm::inverse(glm::dmat4(viewProjection));
    setPlaneUniforms(program, "near", inverseViewProjection, viewport, -1.0);
    setPlaneUniforms(program, "far", inverseViewProjection, viewport, 1.0);
    glUniformMatrix4fv(static_cast<GLint>(program.getUniformLoc("viewProjection")), 1, GL_FALSE,
                       glm::value_ptr(viewProjection));
    const float pixelsPerUnit = Camera::current()->getProjection()[1][1] * static_cast<float>(viewport[3]) * 0.5f;
    glUniform1f(static_cast<GLint>(program.getUniformLoc("pixelsPerUnit")), pixelsPerUnit);
    parts->noAttributes.use();
    glDrawArrays(GL_TRIANGLES, 0, 3);
}
