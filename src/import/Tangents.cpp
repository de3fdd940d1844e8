// Per-vertex tangents from positions, normals and texture coordinates.

#include "Tangents.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// What one triangle says about the tangent of each of its corners.
struct CornerTangent {
    glm::vec3 direction{0.0f}; // weighted by the corner's angle; zero: nothing said
    bool leftHanded = false;
};

float cornerAngle(const glm::vec3& corner, const glm::vec3& a, const glm::vec3& b) {
    // Either edge having no length, or a NaN length, leaves the angle undefined; the corner then
    // weighs nothing.
    const glm::vec3 u = a - corner, v = b - corner;
    const float lengths = glm::length(u) * glm::length(v);
    if (!(lengths > 0.0f)) return 0.0f;
    // Rounding can push the cosine of nearly parallel edges just past 1, where acos gives NaN.
    return std::acos(std::clamp(glm::dot(u, v) / lengths, -1.0f, 1.0f));
}

void triangleCorners(const MeshDescription& mesh, const std::vector<glm::vec2>& uv, const std::uint32_t* triangle,
                     CornerTangent* out) {
    const glm::vec3 p[3] = {mesh.positions[triangle[0]], mesh.positions[triangle[1]], mesh.positions[triangle[2]]};
    // With a set the mesh lacks, all three corners read (0, 0), so the determinant below is zero
    // and the triangle gives no direction.
    auto uvAt = [&](std::uint32_t i) { return i < uv.size() ? uv[i] : glm::vec2(0.0f); };
    const glm::vec2 t[3] = {uvAt(triangle[0]), uvAt(triangle[1]), uvAt(triangle[2])};
    const glm::vec3 e1 = p[1] - p[0], e2 = p[2] - p[0];
    const glm::vec2 d1 = t[1] - t[0], d2 = t[2] - t[0];
    const float det = d1.x * d2.y - d2.x * d1.y;
    // Written as a negated comparison so that NaN is caught too; on return `out` keeps its zero
    // directions.
    if (!(std::abs(det) > 0.0f) || !std::isfinite(det)) return;
    // Solves e1 = d1.x U + d1.y V and e2 = d2.x U + d2.y V for U and V. With d1 = (1, 0) and d2 =
    // (0, 1), det is 1, U is e1 and V is e2.
    const glm::vec3 alongU = (e1 * d2.y - e2 * d1.y) / det;
    const glm::vec3 alongV = (e2 * d1.x - e1 * d2.x) / det;
    for (int c = 0; c < 3; ++c) {
        const glm::vec3 n = mesh.normals[triangle[c]];
        // Takes out the part along the normal, which needs `n` to be of unit length. A tangent
        // parallel to the normal leaves nothing, and the corner is skipped.
        const glm::vec3 tangent = alongU - n * glm::dot(n, alongU);
        const float length = glm::length(tangent);
        if (!(length > 0.0f) || !std::isfinite(length)) continue;
        const float angle = cornerAngle(p[c], p[(c + 1) % 3], p[(c + 2) % 3]);
        // The angle weight keeps the sum independent of how a flat face is cut: corners of 45 and
        // 45 degrees add up to one of 90.
        out[c].direction = tangent / length * angle;
        // For n = +z and tangent = +x the cross product is +y, so a v running towards -y is
        // right-handed and one towards +y left-handed.
        out[c].leftHanded = glm::dot(glm::cross(n, tangent), -alongV) < 0.0f;
    }
}

// Any unit vector perpendicular to `n` (+x for a zero normal).
glm::vec3 perpendicular(const glm::vec3& n) {
    // The axis is kept well away from the normal: for a unit normal with |n.x| just under 0.9,
    // about 0.44 of the x axis is left to normalize.
    const glm::vec3 axis = std::abs(n.x) < 0.9f ? glm::vec3(1.0f, 0.0f, 0.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::vec3 t = axis - n * glm::dot(n, axis);
    return glm::length(t) > 0.0f ? glm::normalize(t) : glm::vec3(1.0f, 0.0f, 0.0f);
}

glm::vec4 tangentOf(const glm::vec3& sum, const glm::vec3& normal, bool leftHanded) {
    const float length = glm::length(sum);
    // Opposed corners can cancel to a zero sum, which has no direction to normalize.
    const glm::vec3 direction = length > 0.0f && std::isfinite(length) ? sum / length : perpendicular(normal);
    return glm::vec4(direction, leftHanded ? -1.0f : 1.0f);
}

// Appends a copy of vertex `v` with every attribute the mesh has.
std::uint32_t copyVertex(MeshDescription& mesh, std::uint32_t v) {
    mesh.positions.push_back(mesh.positions[v]);
    mesh.normals.push_back(mesh.normals[v]);
    mesh.texCoords.push_back(mesh.texCoords[v]);
    if (!mesh.texCoords1.empty()) mesh.texCoords1.push_back(mesh.texCoords1[v]);
    if (!mesh.colours.empty()) mesh.colours.push_back(mesh.colours[v]);
    // A placeholder that keeps tangents as long as positions; generateTangents writes the value
    // once the corners are shared out.
    mesh.tangents.push_back(glm::vec4(0.0f));
    return std::uint32_t(mesh.positions.size() - 1);
}

} // namespace

void generateTangents(MeshDescription& mesh, std::size_t firstVertex, std::size_t firstIndex, int texCoordSet) {
    const std::vector<glm::vec2>& uv = texCoordSet == 1 ? mesh.texCoords1 : mesh.texCoords;
    // Taken before any copy is appended, so the loops below visit only the original vertices.
    const std::size_t vertexCount = mesh.positions.size();
    mesh.tangents.resize(vertexCount, glm::vec4(0.0f));
    // Sums of the right- and left-handed corners of each vertex.
    std::vector<glm::vec3> sums[2] = {std::vector<glm::vec3>(vertexCount - firstVertex, glm::vec3(0.0f)),
                                      std::vector<glm::vec3>(vertexCount - firstVertex, glm::vec3(0.0f))};
    // Kept apart from the sums, since a hand's directions may cancel to zero though its corners
    // exist.
    std::vector<char> used[2] = {std::vector<char>(vertexCount - firstVertex, 0),
                                 std::vector<char>(vertexCount - firstVertex, 0)};
    std::vector<char> leftCorner(mesh.indices.size() - firstIndex, 0);
    for (std::size_t i = firstIndex; i + 2 < mesh.indices.size(); i += 3) {
        CornerTangent corners[3];
        triangleCorners(mesh, uv, &mesh.indices[i], corners);
        for (int c = 0; c < 3; ++c) {
            // Indices from firstIndex on must be at least firstVertex, or this subtraction wraps
            // round.
            const std::size_t v = mesh.indices[i + std::size_t(c)] - firstVertex;
            const int hand = corners[c].leftHanded ? 1 : 0;
            if (corners[c].direction == glm::vec3(0.0f)) continue;
            sums[hand][v] += corners[c].direction;
            used[hand][v] = 1;
            leftCorner[i - firstIndex + std::size_t(c)] = char(hand);
        }
    }
    // Vertices used by both hands: the left-handed corners move to a copy.
    std::vector<std::uint32_t> leftCopy(vertexCount - firstVertex, 0);
    // A copy's index is at least vertexCount, hence never 0, which lets 0 in leftCopy mean "not
    // split".
    for (std::size_t v = 0; v < vertexCount - firstVertex; ++v)
        if (used[0][v] && used[1][v]) leftCopy[v] = copyVertex(mesh, std::uint32_t(firstVertex + v));
    for (std::size_t k = 0; k < leftCorner.size(); ++k) {
        std::uint32_t& index = mesh.indices[firstIndex + k];
        const std::size_t v = index - firstVertex;
        // Corners that gave no direction have leftCorner 0 and stay with the original vertex.
        if (leftCorner[k] && leftCopy[v] != 0) index = leftCopy[v];
    }
    for (std::size_t v = 0; v < vertexCount - firstVertex; ++v) {
        const std::size_t at = firstVertex + v;
        const bool split = leftCopy[v] != 0;
        // An unsplit vertex has corners of one hand at most, so adding both sums just picks the
        // one in use; with neither used, w is 1.
        mesh.tangents[at] = tangentOf(sums[0][v] + (split ? glm::vec3(0.0f) : sums[1][v]), mesh.normals[at],
                                      !split && used[1][v] && !used[0][v]);
        if (split) mesh.tangents[leftCopy[v]] = tangentOf(sums[1][v], mesh.normals[at], true);
    }
}
