// The instanced bulb pass that came before the levels of detail, kept for
// the frame benchmark's side-by-side run: every live light's full bulb and
// its 16 x 16 UV sphere's 1,440 triangle edges, in three instanced draws,
// wherever the light is. The benchmark links it in place of src/render/Bulbs.cpp and
// runs it with the shaders of bench/instanced-bulbs/.

#include "BulbPass.h"

#include "Lights.h"
#include "Scene.h"
#include "Shader.h"
#include "Sphere.h"

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include <cstddef>
#include <vector>

namespace {

// A mesh's triangles as line segments: the edges that the polygon-mode
// wireframe drew (wireframeSegments), over the mesh's own vertex buffer, in a
// vertex array of their own. Built once; the index buffer never changes.
class Wireframe {
public:
    explicit Wireframe(Model& mesh) : vertices(mesh.vertex_vbo) {
        // `vao`, built first, is bound, so it records the buffers below.
        std::vector<unsigned int> triangles(mesh.indices_count);
        if (!triangles.empty())
            glGetNamedBufferSubData(mesh.index_vbo.handler, static_cast<GLintptr>(mesh.first_index_byteOffset),
                                    static_cast<GLsizeiptr>(triangles.size() * sizeof(unsigned int)), triangles.data());
        const std::vector<unsigned int> lines = wireframeSegments(triangles.data(), triangles.size());
        vertices.use();
        vertex_attrib_config();
        segments.use();
        segments.load(lines.data(), static_cast<int>(lines.size() * sizeof(unsigned int)), GL_STATIC_DRAW);
        count = static_cast<GLsizei>(lines.size());
    }

    void render(unsigned int instances) {
        if (count == 0 || instances == 0)
            return;
        vao.use();
        segments.use();
        glDrawElementsInstanced(GL_LINES, count, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(instances));
    }

private:
    VAO vao;
    BO vertices; // shares the mesh's positions
    BO segments{ELEMENT};
    GLsizei count = 0;
};

} // namespace

struct BulbPass::Parts {
    Scene bulb = loadOBJtoScene("../resources/models/bulb.obj", "../resources/models/", "../resources/textures/");
    // A child of the bulb's root, but not one of its models, so drawing the
    // scene leaves it out. It is drawn only as `wire`, its edges.
    Model sphere = genShpere(1.0f, 16, &bulb.root);
    Wireframe wire{sphere};
};

BulbPass::BulbPass() : parts(std::make_unique<Parts>()) {}

BulbPass::~BulbPass() = default;

// It draws every light wherever it is, so it takes no projection.
void BulbPass::draw(ShaderProgram& program, UBO& ubo, const TileLightLists&, const FrameOptions& shown) {
    const unsigned int count = Light::count;
    if (count == 0)
        return;
    Scene& bulb = parts->bulb;
    const auto rangeSphereLoc = static_cast<GLint>(program.getUniformLoc("rangeSphere"));
    const auto lightColourLoc = static_cast<GLint>(program.getUniformLoc("lightColour"));

    // The bulb and the sphere stand at the origin; the shaders move, scale
    // and colour each instance from its light's record. So no node changes
    // here, and no matrix is rebuilt after the first frame.
    glUniform1i(rangeSphereLoc, GL_FALSE);
    for (std::size_t m = 0; m < bulb.models.size(); ++m) {
        // The first model (the glass) shows the light's colour; the others
        // keep their material's.
        glUniform1i(lightColourLoc, m == 0 ? GL_TRUE : GL_FALSE);
        bulb.models[m].renderInstances(program, ubo, count);
    }

    if (!shown.rangeSpheres)
        return;
    glUniform1i(rangeSphereLoc, GL_TRUE);
    glUniform1i(lightColourLoc, GL_TRUE);
    glUniformMatrix4fv(static_cast<GLint>(program.getUniformLoc("model")), 1, GL_FALSE,
                       glm::value_ptr(parts->sphere.getTransformMatrix()));
    parts->wire.render(count);
}

void Light::render(ShaderProgram& program, UBO& ubo, const TileLightLists& onScreen, BulbPass& pass,
                   const FrameOptions& shown) {
    pass.draw(program, ubo, onScreen, shown);
}
