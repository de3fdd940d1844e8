// The range spheres as shared line segments: each sphere's latitude rings
// and meridians, every edge once and no diagonals, with fewer lines the
// smaller it appears, so that a sphere costs about what its pixels show.

#include "RangeSpheres.h"

#include "Buffers.h"
#include "Model.h"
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

// A unit sphere's latitude rings and meridians about z as GL_LINES, each
// line's vertices shared by its segments, in a vertex array of its own.
class SphereLines {
public:
    SphereLines(const Level& level, BO& instances) {
        // `vao`, built first, is bound, so it records the buffers below.
        const float pi = 3.14159265f;
        std::vector<glm::vec3> points;
        std::vector<unsigned int> segments;
        const auto at = [&](float polar, float around) {
            points.emplace_back(std::sin(polar) * std::cos(around), std::sin(polar) * std::sin(around),
                                std::cos(polar));
            return static_cast<unsigned int>(points.size() - 1);
        };
        for (int ring = 1; ring < level.lines; ++ring) {
            const unsigned first = at(pi * static_cast<float>(ring) / static_cast<float>(level.lines), 0.0f);
            for (int k = 1; k < level.segments; ++k)
                at(pi * static_cast<float>(ring) / static_cast<float>(level.lines),
                   2.0f * pi * static_cast<float>(k) / static_cast<float>(level.segments));
            for (int k = 0; k < level.segments; ++k)
                segments.insert(segments.end(), {first + k, first + (k + 1) % level.segments});
        }
        for (int meridian = 0; meridian < level.lines; ++meridian) {
            const float around = 2.0f * pi * static_cast<float>(meridian) / static_cast<float>(level.lines);
            unsigned previous = at(0.0f, around);
            for (int k = 1; k <= level.segments / 2; ++k) {
                const unsigned next = at(2.0f * pi * static_cast<float>(k) / static_cast<float>(level.segments), around);
                segments.insert(segments.end(), {previous, next});
                previous = next;
            }
        }
        positions.load(points.data(), static_cast<int>(points.size() * sizeof(glm::vec3)), GL_STATIC_DRAW);
        vertex_attrib_config();
        attachMarkerInstances(instances);
        indices.load(segments.data(), static_cast<int>(segments.size() * sizeof(unsigned int)), GL_STATIC_DRAW);
        count = static_cast<GLsizei>(segments.size());
    }

    // The vertex array holds the index buffer: it was bound with it when the
    // indices went up.
    void draw(unsigned first, unsigned instances) {
        vao.use();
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
    for (int level = 0; level < maxRangeSphereLevels; ++level)
        parts->spheres[level].draw(first[level], count[level]);
}
