// The program's model import: front end by content, then buildScene.

#include "ModelImport.h"

#include "GltfDescription.h"
#include "ImportProgress.h"
#include "ObjDescription.h"
#include "SceneBuild.h"

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstddef>
#include <cstdio>

namespace {

// Each node's matrix below the root, as the scene's Nodes compose it
// (translation, rotation, then scale; a parent's matrix first). A parent may
// come after its children; a description with a cycle is refused by its
// front end.
std::vector<glm::mat4> nodeMatrices(const std::vector<NodeDescription>& nodes) {
    std::vector<glm::mat4> matrices(nodes.size());
    std::vector<bool> known(nodes.size(), false);
    for (std::size_t first = 0; first < nodes.size(); ++first) {
        // The chain up to a known node or the root, then down it again.
        std::vector<std::size_t> chain;
        for (int n = static_cast<int>(first); n >= 0 && !known[static_cast<std::size_t>(n)];
             n = nodes[static_cast<std::size_t>(n)].parent)
            chain.push_back(static_cast<std::size_t>(n));
        for (auto n = chain.rbegin(); n != chain.rend(); ++n) {
            const NodeDescription& node = nodes[*n];
            const glm::mat4 local =
                glm::scale(glm::translate(glm::mat4(1.0f), node.translation) * glm::mat4_cast(node.rotation), node.scale);
            matrices[*n] = node.parent < 0 ? local : matrices[static_cast<std::size_t>(node.parent)] * local;
            known[*n] = true;
        }
    }
    return matrices;
}

// Every instance's triangles where its node puts them. A mesh at the root
// keeps its positions exactly as the file gave them.
std::vector<SurfaceTriangle> describedTriangles(const SceneDescription& description) {
    const std::vector<glm::mat4> matrices = nodeMatrices(description.nodes);
    std::vector<SurfaceTriangle> triangles;
    for (const MeshInstance& instance : description.instances) {
        const MeshDescription& mesh = description.meshes[static_cast<std::size_t>(instance.mesh)];
        std::vector<SurfaceTriangle> placed = meshTriangles(mesh.positions, mesh.normals, mesh.indices);
        if (instance.node >= 0) {
            const glm::mat4& matrix = matrices[static_cast<std::size_t>(instance.node)];
            const glm::mat3 normalMatrix = glm::inverseTranspose(glm::mat3(matrix));
            for (SurfaceTriangle& triangle : placed)
                for (int k = 0; k < 3; ++k) {
                    triangle.corners[k] = glm::vec3(matrix * glm::vec4(triangle.corners[k], 1.0f));
                    // A degenerate triangle's normal stays (0, 0, 0).
                    const glm::vec3 normal = normalMatrix * triangle.normals[k];
                    triangle.normals[k] = glm::length(normal) > 0.0f ? glm::normalize(normal) : normal;
                }
        }
        triangles.insert(triangles.end(), placed.begin(), placed.end());
    }
    return triangles;
}

} // namespace

Scene importModel(const std::string& path, const std::string& materialDir, const std::vector<std::string>& textureDirs,
                  std::vector<SurfaceTriangle>& triangles) {
    ImportProgress progress(path);
    SceneDescription description =
        modelFormatOf(path) == ModelFormat::Gltf ? describeGltf(path)
                                                 : describeObj(parseOBJ(path.c_str(), materialDir.c_str()), textureDirs);
    if (!description.warning.empty())
        std::fprintf(stderr, "deferred: %s\n", description.warning.c_str());
    triangles = describedTriangles(description);
    return buildScene(std::move(description), path, &progress);
}
