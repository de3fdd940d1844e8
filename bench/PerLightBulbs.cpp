// The former bulb pass, kept for the frame benchmark's side-by-side run: one
// bulb and one polygon-mode wireframe sphere drawn per light, each moved,
// scaled and recoloured on the CPU. The benchmark links it in place of
// src/render/Bulbs.cpp and runs it with the shaders of bench/per-light-bulbs/.
// It ignores which markers the frame asks for, which came after it.

#include "BulbPass.h"

#include "Lights.h"
#include "Scene.h"
#include "Shader.h"
#include "Sphere.h"

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

struct BulbPass::Parts {
    Scene bulb = loadOBJtoScene("../resources/models/bulb.obj", "../resources/models/", "../resources/textures/");
    // A child of the bulb's root, so it follows the bulb, but not one of its
    // models, so drawing the scene leaves it out.
    Model sphere = genShpere(1.0f, 16, &bulb.root);
};

BulbPass::BulbPass() : parts(std::make_unique<Parts>()) {}

BulbPass::~BulbPass() = default;

// It draws every light wherever it is, so it takes no projection.
void BulbPass::draw(ShaderProgram& program, UBO& ubo, const TileLightLists&, const FrameOptions&) {
    Scene& bulb = parts->bulb;
    Model& sphere = parts->sphere;
    const GLint angleLoc = static_cast<GLint>(program.getUniformLoc("angle"));
    const GLint directionLoc = static_cast<GLint>(program.getUniformLoc("direction"));

    for (unsigned int i = 0; i < Light::count; ++i) {
        const LightData& record = Light::data[i];
        const glm::vec3 axis(record.direction);
        glUniform3fv(directionLoc, 1, glm::value_ptr(axis));
        glUniform1f(angleLoc, 180.0f);

        bulb.root.e_position() = record.position;
        sphere.e_scale() = glm::vec3(record.attenuation.x);
        sphere.material.ka = record.color;
        // A bulb file without models still gets its range spheres.
        if (!bulb.models.empty())
            bulb.models.front().material.ka = record.color;
        bulb.render(program, ubo);

        glUniform1f(angleLoc, record.direction.w);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        sphere.render(program, ubo);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
}

void Light::render(ShaderProgram& program, UBO& ubo, const TileLightLists& onScreen, BulbPass& pass,
                   const FrameOptions& shown) {
    pass.draw(program, ubo, onScreen, shown);
}
