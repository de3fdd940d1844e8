// The range spheres as shared line segments: each sphere's latitude rings
// and meridians, every edge once and no diagonals, with fewer lines the
// smaller it appears, so that a sphere costs about what its pixels show.

#include "RangeSpheres.h"

#include "Buffers.h"
#include "Model.h"
#include "PipelinePrograms.h"

#include <epoxy/gl.h>

#include <vector>

namespace {

// Lines from pole to pole and around, and the least radius on screen, in
// pixels, at which each level but the last is drawn: from 16 lines, as the
// spheres always had, for a sphere that fills a good part of the view, down
// to 4 for one of a few pixels, so that neighbouring lines stay some 8 to 20
// pixels apart.
constexpr int lines[maxRangeSphereLevels] = {16, 12, 8, 4};
constexpr float levelFromPixels[maxRangeSphereLevels - 1] = {96.0f, 48.0f, 20.0f};

// A unit sphere's rings and meridians over the vertices of a UV sphere of
// `detail` (sphereMesh): rows 1 .. detail - 1 joined round, columns joined
// from pole to pole.
class SphereLines {
public:
    explicit SphereLines(int detail) {
        // `vao`, built first, is bound, so it records the buffers below.
        const SphereMesh mesh = sphereMesh(1.0f, detail);
        const auto side = static_cast<unsigned>(detail) + 1;
        std::vector<unsigned int> segments;
        for (unsigned row = 0; row <= static_cast<unsigned>(detail); ++row)
            for (unsigned column = 0; column < static_cast<unsigned>(detail); ++column) {
                const unsigned at = row * side + column;
                if (row > 0 && row < static_cast<unsigned>(detail))
                    segments.insert(segments.end(), {at, at + 1});
                if (row < static_cast<unsigned>(detail))
                    segments.insert(segments.end(), {at, at + side});
            }
        positions.load(mesh.positions.data(), static_cast<int>(mesh.positions.size() * sizeof(glm::vec3)),
                       GL_STATIC_DRAW);
        vertex_attrib_config();
        indices.load(segments.data(), static_cast<int>(segments.size() * sizeof(unsigned int)), GL_STATIC_DRAW);
        count = static_cast<GLsizei>(segments.size());
    }

    void draw(unsigned first, unsigned instances) {
        vao.use();
        indices.use();
        glDrawElementsInstancedBaseInstance(GL_LINES, count, GL_UNSIGNED_INT, nullptr,
                                            static_cast<GLsizei>(instances), first);
    }

private:
    VAO vao;
    BO positions{VERTEX};
    BO indices{ELEMENT};
    GLsizei count = 0;
};

} // namespace

int rangeSphereLevel(const TileLightLists::LightOnScreen& light, float radius, float pixelsPerUnit) {
    // The eye inside or at the sphere: as close as it gets.
    if (!(light.range.depth > radius))
        return 0;
    const float pixels = radius * pixelsPerUnit / light.range.depth;
    int level = 0;
    while (level < maxRangeSphereLevels - 1 && pixels < levelFromPixels[level])
        ++level;
    return level;
}

void drawRangeSpheres(const unsigned int* first, const unsigned int* count, const glm::ivec4&) {
    // GL objects, built on the first call inside the frame loop: see
    // Light::render for why they go before the context does.
    static ShaderProgram program = makeRangeSphereProgram();
    static SphereLines levels[maxRangeSphereLevels] = {SphereLines(lines[0]), SphereLines(lines[1]),
                                                       SphereLines(lines[2]), SphereLines(lines[3])};

    program.use();
    for (int level = 0; level < maxRangeSphereLevels; ++level)
        levels[level].draw(first[level], count[level]);
}
