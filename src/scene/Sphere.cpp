// The UV sphere's vertices and triangles, the model made of them, and the
// edges of a triangle list as line segments.

#include "Sphere.h"

#include <cmath>

namespace {

// The trigonometry runs in double on the float angle and the product is
// rounded to float once, which pins every vertex down to the last bit.
float cosTimes(float r, float angle) { return static_cast<float>(static_cast<double>(r) * std::cos(static_cast<double>(angle))); }
float sinTimes(float r, float angle) { return static_cast<float>(static_cast<double>(r) * std::sin(static_cast<double>(angle))); }

} // namespace

SphereMesh sphereMesh(float radius, int detail) {
    SphereMesh mesh;
    if (!(radius > 0.0f) || !std::isfinite(radius) || detail < 1)
        return mesh;
    const float pi = 3.1415927f;
    const float inv = 1.0f / radius;
    const float step = pi / static_cast<float>(detail);
    const auto side = static_cast<std::size_t>(detail) + 1;
    mesh.positions.reserve(side * side);
    mesh.normals.reserve(side * side);
    for (int i = 0; i <= detail; ++i) {
        const float ringAngle = pi / 2 - static_cast<float>(i) * step;
        const float ringRadius = cosTimes(radius, ringAngle);
        const float z = sinTimes(radius, ringAngle);
        for (int j = 0; j <= detail; ++j) {
            const float sectorAngle = static_cast<float>(2 * j) * step;
            const glm::vec3 p(cosTimes(ringRadius, sectorAngle), sinTimes(ringRadius, sectorAngle), z);
            mesh.positions.push_back(p);
            mesh.normals.push_back(glm::vec3(p.x * inv, p.y * inv, p.z * inv));
        }
    }
    // The bands at the poles have one triangle per sector, the others two.
    for (int i = 0; i < detail; ++i) {
        auto k1 = static_cast<unsigned int>(i * (detail + 1));
        auto k2 = k1 + static_cast<unsigned int>(detail) + 1;
        for (int j = 0; j < detail; ++j, ++k1, ++k2) {
            if (i != 0)
                mesh.indices.insert(mesh.indices.end(), {k1, k2, k1 + 1});
            if (i != detail - 1)
                mesh.indices.insert(mesh.indices.end(), {k1 + 1, k2, k2 + 1});
        }
    }
    return mesh;
}

std::vector<unsigned int> wireframeSegments(const unsigned int* triangles, std::size_t indexCount) {
    std::vector<unsigned int> segments;
    segments.reserve(indexCount / 3 * 6);
    for (std::size_t t = 0; t + 3 <= indexCount; t += 3) {
        const unsigned int a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        segments.insert(segments.end(), {c, a, a, b, b, c});
    }
    return segments;
}

Model genShpere(float radius, int detail, Node* parent) {
    Model sphere(parent);
    if (detail < 2)
        return sphere;
    const SphereMesh mesh = sphereMesh(radius, detail);
    if (mesh.indices.empty())
        return sphere;
    sphere.load_verteces(mesh.positions.data(), static_cast<unsigned int>(mesh.positions.size()));
    sphere.load_normals(mesh.normals.data(), static_cast<unsigned int>(mesh.normals.size()));
    sphere.load_indices(mesh.indices.data(), static_cast<unsigned int>(mesh.indices.size()));
    return sphere;
}
