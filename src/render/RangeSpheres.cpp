// The range spheres as shared line segments: each sphere's latitude rings
// and meridians, every edge once and no diagonals, with fewer lines the
// smaller it appears, so that a sphere costs about what its pixels show.

#include "RangeSpheres.h"

#include "Bindings.h"
#include "Buffers.h"
#include "PipelinePrograms.h"

#include <epoxy/gl.h>

#include <cmath>
#include <vector>

namespace {

// Each level's rings and meridians, from the pole to the pole and around,
// the segments a full circle is cut into, and the least radius on screen,
// in pixels, at which each level but the last is drawn. The line count
// falls with the radius, from the 16 the spheres always had to 4 for a
// sphere of a few pixels, so that neighbouring lines stay apart; the
// segments follow the outline, so that the polygon strays from the circle by
// about a pixel at most (R (1 - cos(pi / segments)) at the level's largest
// radius R), up to spheres far larger than the view.
struct Level {
    int lines;
    int segments;
};
constexpr Level levels[maxRangeSphereLevels] = {{16, 48}, {16, 32}, {12, 24}, {8, 16}, {4, 8}};
constexpr float levelFromPixels[maxRangeSphereLevels - 1] = {200.0f, 96.0f, 48.0f, 20.0f};

// A unit sphere's latitude rings and meridians about z as GL_LINES, in a
// vertex array of its own. Each segment has its two vertices to itself, and
// each vertex carries the segment's other end, so that the vertex stage can
// take a spot light's segment out whole where no fragment of it could lie in
// the cone: both ends decide alike, from the same two points.
class SphereLines {
public:
    SphereLines(const Level& level, BO& instances) {
        // `vao`, built first, is bound, so it records the buffers below.
        const float pi = 3.14159265f;
        std::vector<glm::vec3> ends; // per vertex: its own place, then its segment's other end
        const auto segment = [&](const glm::vec3& a, const glm::vec3& b) { ends.insert(ends.end(), {a, b, b, a}); };
        const auto at = [](float polar, float around) {
            return glm::vec3(std::sin(polar) * std::cos(around), std::sin(polar) * std::sin(around), std::cos(polar));
        };
        for (int ring = 1; ring < level.lines; ++ring) {
            const float polar = pi * static_cast<float>(ring) / static_cast<float>(level.lines);
            const auto corner = [&](int k) {
                return at(polar, k == 0 ? 0.0f : 2.0f * pi * static_cast<float>(k) / static_cast<float>(level.segments));
            };
            for (int k = 0; k < level.segments; ++k)
                segment(corner(k), corner((k + 1) % level.segments));
        }
        for (int meridian = 0; meridian < level.lines; ++meridian) {
            const float around = 2.0f * pi * static_cast<float>(meridian) / static_cast<float>(level.lines);
            glm::vec3 previous = at(0.0f, around);
            for (int k = 1; k <= level.segments / 2; ++k) {
                const glm::vec3 next = at(2.0f * pi * static_cast<float>(k) / static_cast<float>(level.segments), around);
                segment(previous, next);
                previous = next;
            }
        }
        vertices.load(ends.data(), static_cast<int>(ends.size() * sizeof(glm::vec3)), GL_STATIC_DRAW);
        constexpr GLsizei stride = 2 * sizeof(glm::vec3);
        glEnableVertexAttribArray(binding::position);
        glVertexAttribPointer(binding::position, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        glEnableVertexAttribArray(binding::segmentOtherEnd);
        glVertexAttribPointer(binding::segmentOtherEnd, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(sizeof(glm::vec3)));
        attachMarkerInstances(instances);
        count = static_cast<GLsizei>(ends.size() / 2);
    }

    void draw(unsigned first, unsigned instances) {
        vao.use();
        glDrawArraysInstancedBaseInstance(GL_LINES, 0, count, static_cast<GLsizei>(instances), first);
    }

private:
    VAO vao;
    BO vertices{VERTEX};
    GLsizei count = 0;
};

} // namespace

int rangeSphereLevel(const TileLightLists::LightOnScreen& light, float radius, float pixelsPerUnit) {
    // The eye inside or at the sphere: as close as it gets.
    if (!(light.range.depth > radius))
        return 0;
    return levelForPixels(radius * pixelsPerUnit / light.range.depth, levelFromPixels);
}

struct RangeSpheres::Parts {
    explicit Parts(BO& instances)
        : spheres{SphereLines(levels[0], instances), SphereLines(levels[1], instances),
                  SphereLines(levels[2], instances), SphereLines(levels[3], instances),
                  SphereLines(levels[4], instances)} {}

    ShaderProgram program = makeRangeSphereProgram();
    SphereLines spheres[maxRangeSphereLevels];
};

RangeSpheres::RangeSpheres(BO& instances) : parts(std::make_unique<Parts>(instances)) {}

RangeSpheres::~RangeSpheres() = default;

void RangeSpheres::draw(const unsigned int* first, const unsigned int* count) {
    parts->program.use();
    // The segments are measured on screen against the viewport the pass set.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glUniform2f(static_cast<GLint>(parts->program.getUniformLoc("viewportSize")), static_cast<float>(viewport[2]),
                static_cast<float>(viewport[3]));
    for (int level = 0; level < maxRangeSphereLevels; ++level)
        parts->spheres[level].draw(first[level], count[level]);
}
