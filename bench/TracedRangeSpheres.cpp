// The range spheres traced on the screen, the design measured against the
// program's segments: one rectangle per sphere, its footprint from the tile
// lists, whose fragments find where their ray meets the sphere and keep the
// hits that lie on a ring or meridian (traced-spheres/range_sphere.frag).
// What they cost follows the pixels they cover, not a count of segments. The
// benchmark links it in place of src/render/RangeSpheres.cpp and runs it with the
// shaders of bench/traced-spheres/.

#include "RangeSpheres.h"

#include "Buffers.h"
#include "Camera.h"
#include "PipelinePrograms.h"

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

// Lines are found per pixel, so one group serves every size.
int rangeSphereLevel(const TileLightLists::LightOnScreen&, float, float) { return 0; }

struct RangeSpheres::Parts {
    ShaderProgram program = makeRangeSphereProgram();
    // The rectangles' corners come from the instances, not from attributes;
    // a core context still needs a vertex array bound to draw. It reads the
    // instances as the program's spheres do.
    VAO corners;
};

RangeSpheres::RangeSpheres(BO& instances) : parts(std::make_unique<Parts>()) {
    parts->corners.use();
    attachMarkerInstances(instances);
}

RangeSpheres::~RangeSpheres() = default;

void RangeSpheres::draw(const unsigned int* first, const unsigned int* count, const glm::ivec4& viewport) {
    ShaderProgram& program = parts->program;
    program.use();
    glUniform4f(static_cast<GLint>(program.getUniformLoc("viewport")), static_cast<float>(viewport[0]),
                static_cast<float>(viewport[1]), static_cast<float>(viewport[2]), static_cast<float>(viewport[3]));
    const glm::mat4 inverseViewProjection = glm::inverse(Camera::current()->getVP());
    glUniformMatrix4fv(static_cast<GLint>(program.getUniformLoc("inverseViewProjection")), 1, GL_FALSE,
                       glm::value_ptr(inverseViewProjection));
    parts->corners.use();
    glDrawArraysInstancedBaseInstance(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(count[0]), first[0]);
}
