#pragma once
// Where a scene is put in the world: its bounds, and the scale and shift
// that centre any model one unit in front of the default camera at about one
// unit across, whatever unit its file was written in. No GL here.

#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

// An axis-aligned box around points. Empty until a finite point is added;
// points with an infinite or NaN coordinate are left out, so that one stray
// vertex cannot blow the box up.
struct Bounds {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    bool empty = true;

    void add(const glm::vec3& point);
    glm::vec3 centre() const { return (min + max) * 0.5f; }
    glm::vec3 size() const { return max - min; }
    float largestExtent() const;
};

Bounds boundsOf(const std::vector<glm::vec3>& points);

// The default camera sits at the origin looking along +z; every scene is
// framed into the box of side frameSize centred on frameCentre.
inline const glm::vec3 frameCentre{0.0f, 0.0f, 1.0f};
constexpr float frameSize = 1.0f;

// A root node's scale and position: a point p of the model lands at
// position + scale * p.
struct Placement {
    float scale = 1.0f;
    glm::vec3 position{0.0f};
};

// Centres the box on frameCentre and scales its largest extent to
// frameSize. A box without extent (a point) keeps its size, and an empty
// one is only moved.
Placement frameToFit(const Bounds& model);

// The box a placement makes of `model`.
Bounds placed(const Bounds& model, const Placement& placement);

// One triangle of a scene where it stands in the world, with the normals
// its corners are shaded with.
struct SurfaceTriangle {
    glm::vec3 corners[3];
    glm::vec3 normals[3];
};

// The triangles of an indexed mesh, three indices a triangle into both
// `positions` and `normals`.
std::vector<SurfaceTriangle> meshTriangles(const std::vector<glm::vec3>& positions,
                                           const std::vector<glm::vec3>& normals,
                                           const std::vector<std::uint32_t>& indices);
// The same appended to `triangles`, which keeps what it held.
void appendMeshTriangles(const std::vector<glm::vec3>& positions, const std::vector<glm::vec3>& normals,
                         const std::vector<std::uint32_t>& indices, std::vector<SurfaceTriangle>& triangles);

// The box around the triangles' corners.
Bounds boundsOf(const std::vector<SurfaceTriangle>& triangles);

// Where a scene stands once placed: the box around its vertices and its
// triangles.
struct PlacedGeometry {
    Bounds bounds;
    std::vector<SurfaceTriangle> triangles;
};

// `triangles` as `placement` puts them, with the box around them, given
// `bounds` the box around them as they are (boundsOf), which a caller has
// mostly made already to choose the placement. The scale is the same on
// every axis, so a normal keeps its direction (reversed by a negative scale).
PlacedGeometry placedGeometry(std::vector<SurfaceTriangle> triangles, const Bounds& bounds,
                              const Placement& placement);
