// The program's model import: front end by content on a thread of its own,
// then buildScene on the caller's.

#include "ModelImport.h"

#include "GltfDescription.h"
#include "ImportProgress.h"
#include "ObjDescription.h"
#include "SceneBuild.h"

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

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
std::vector<SurfaceTriangle> describedTriangles(const SceneDescription& description,
                                                const std::vector<glm::mat4>& matrices) {
    // Sized once: a million triangles grown by doubling were copied twice
    // over and faulted in twice the memory.
    std::size_t count = 0;
    for (const MeshInstance& instance : description.instances)
        count += description.meshes[static_cast<std::size_t>(instance.mesh)].indices.size() / 3;
    std::vector<SurfaceTriangle> triangles;
    triangles.reserve(count);
    for (const MeshInstance& instance : description.instances) {
        const MeshDescription& mesh = description.meshes[static_cast<std::size_t>(instance.mesh)];
        const std::size_t first = triangles.size();
        appendMeshTriangles(mesh.positions, mesh.normals, mesh.indices, triangles);
        if (instance.node < 0)
            continue;
        const glm::mat4& matrix = matrices[static_cast<std::size_t>(instance.node)];
        const glm::mat3 normalMatrix = glm::inverseTranspose(glm::mat3(matrix));
        for (std::size_t t = first; t < triangles.size(); ++t)
            for (int k = 0; k < 3; ++k) {
                SurfaceTriangle& triangle = triangles[t];
                triangle.corners[k] = glm::vec3(matrix * glm::vec4(triangle.corners[k], 1.0f));
                // A degenerate triangle's normal stays (0, 0, 0).
                const glm::vec3 normal = normalMatrix * triangle.normals[k];
                triangle.normals[k] = glm::length(normal) > 0.0f ? glm::normalize(normal) : normal;
            }
    }
    return triangles;
}

// Every light at its node's origin, shining along the node's -z; a node
// that squashes its axis to nothing leaves the light shining along -z.
std::vector<FileLight> describedLights(const SceneDescription& description, const std::vector<glm::mat4>& matrices) {
    std::vector<FileLight> lights;
    for (const LightDescription& light : description.lights) {
        FileLight placed{light};
        if (light.node >= 0) {
            const glm::mat4& matrix = matrices[static_cast<std::size_t>(light.node)];
            placed.position = glm::vec3(matrix[3]);
            const glm::vec3 axis = -glm::vec3(matrix[2]);
            if (glm::length(axis) > 0.0f)
                placed.direction = glm::normalize(axis);
        }
        lights.push_back(placed);
    }
    return lights;
}

// A triangle whose corners lie on one line draws no pixel.
bool coversArea(const SurfaceTriangle& t) {
    return glm::length(glm::cross(t.corners[1] - t.corners[0], t.corners[2] - t.corners[0])) > 0.0f;
}

} // namespace

ModelFile readModel(const std::string& path, const std::string& materialDir,
                    const std::vector<std::string>& textureDirs) {
    ModelFile model;
    model.description = modelFormatOf(path) == ModelFormat::Gltf
                            ? describeGltf(path)
                            : describeObj(parseOBJ(path.c_str(), materialDir.c_str()), textureDirs);
    const std::vector<glm::mat4> matrices = nodeMatrices(model.description.nodes);
    model.triangles = describedTriangles(model.description, matrices);
    model.bounds = boundsOf(model.triangles);
    model.lights = describedLights(model.description, matrices);
    return model;
}

ModelReading::ModelReading(std::string path, std::string materialDir, std::vector<std::string> textureDirs)
    : file(std::move(path)), materialDir(std::move(materialDir)), textureDirs(std::move(textureDirs)) {
    try {
        worker = std::thread([this] { read(); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
        // Either way take() reads instead.
    }
}

ModelReading::~ModelReading() {
    if (worker.joinable())
        worker.join();
}

void ModelReading::read() {
    try {
        model = readModel(file, materialDir, textureDirs);
    } catch (...) {
        failure = std::current_exception();
    }
    done = true;
}

ModelFile ModelReading::take() {
    if (worker.joinable())
        worker.join();
    else if (!done)
        read();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(model);
}

ImportedModel importModel(ModelReading& reading) {
    ImportProgress progress(reading.path());
    ModelFile model = reading.take();
    for (const std::string& warning : model.description.warnings)
        std::fprintf(stderr, "deferred: %s\n", warning.c_str());
    if (std::none_of(model.triangles.begin(), model.triangles.end(), coversArea))
        throw std::runtime_error(reading.path() + ": no triangles to draw");
    Scene scene = buildScene(std::move(model.description), reading.path(), &progress);
    return {std::move(scene), std::move(model.triangles), model.bounds, std::move(model.lights)};
}
