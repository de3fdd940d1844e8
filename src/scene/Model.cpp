// Scene-graph nodes (links and lazily rebuilt matrices), the sphere
// generator, and the models' buffers and draws.

#include "Model.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>

Node::Node(Node* parent) : parent(parent) {
    if (parent != nullptr) {
        parent->children.push_back(this);
        parent_changed = true;
    }
}

Node::Node(const Node& other)
    : parent(other.parent),
      position(other.position),
      rotation(other.rotation),
      scale(other.scale),
      changed(other.changed),
      transform(other.changed ? glm::mat4(1.0f) : other.transform),
      parent_changed(other.parent_changed),
      result_transform(other.parent_changed ? glm::mat4(1.0f) : other.result_transform) {
    if (parent != nullptr)
        parent->children.push_back(this);
}

Node& Node::operator=(const Node& other) {
    position = other.position;
    rotation = other.rotation;
    scale = other.scale;
    changed = other.changed;
    if (!changed)
        transform = other.transform;
    setParent(other.parent);
    if (!other.parent_changed) {
        result_transform = other.result_transform;
        parent_changed = false;
    } else {
        // The source's world matrix is stale, so ours is too: with the same
        // parent setParent raised nothing, and the cached matrix would
        // otherwise survive with the new local transform left out of it.
        parent_changed = true;
    }
    return *this;
}

Node::~Node() {
    setParent(nullptr);
    detachChildren();
}

void Node::detachChildren() {
    for (Node* child : children) {
        child->parent = nullptr;
        child->parent_changed = true;
    }
    children.clear();
}

void Node::recalcMatrices() {
    if (changed)
        transform = glm::scale(glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(rotation), scale);
    if (!changed && !parent_changed)
        return;
    // The virtual call lets a Camera or Light ancestor run its own update.
    result_transform = parent != nullptr ? parent->getTransformMatrix() * transform : transform;
    changed = false;
    parent_changed = false;
}

void Node::markChanged() {
    changed = true;
    invalidateParent();
}

void Node::invalidateParent() {
    for (Node* child : children) {
        child->parent_changed = true;
        child->invalidateParent();
    }
}

void Node::setParent(Node* p) {
    if (p == parent)
        return;
    for (Node* n = p; n != nullptr; n = n->parent)
        if (n == this)
            return;
    if (parent != nullptr) {
        auto& siblings = parent->children;
        auto it = std::find(siblings.begin(), siblings.end(), this);
        if (it != siblings.end())
            siblings.erase(it);
    }
    parent = p;
    if (p != nullptr)
        p->children.push_back(this);
    parent_changed = true;
}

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

Model::Model(Node* parent) : Node(parent) {}

Model::~Model() = default;

void Model::load_verteces(const glm::vec3* verteces, unsigned int count) {
    vao.use();
    vertex_vbo.use();
    vertex_vbo.load(verteces, static_cast<int>(count * sizeof(glm::vec3)), GL_STATIC_DRAW);
    vertex_attrib_config();
    verteces_count = count;
}

void Model::load_indices(const unsigned int* indices, unsigned int count) {
    vao.use();
    // Bound while `vao` is, so the vertex array records it.
    index_vbo.use();
    index_vbo.load(indices, static_cast<int>(count * sizeof(unsigned int)), GL_STATIC_DRAW);
    indices_count = count;
}

void Model::load_texCoords(const glm::vec2* texCoords, unsigned int count) {
    vao.use();
    texCoords_vbo.use();
    texCoords_vbo.load(texCoords, static_cast<int>(count * sizeof(glm::vec2)), GL_STATIC_DRAW);
    texCoords_attrib_config();
}

void Model::load_normals(const glm::vec3* normals, unsigned int count) {
    vao.use();
    normals_vbo.use();
    normals_vbo.load(normals, static_cast<int>(count * sizeof(glm::vec3)), GL_STATIC_DRAW);
    normals_attrib_config();
}

void Model::set_index_range(std::uint64_t first_byteOffset, std::uint64_t count) {
    first_index_byteOffset = first_byteOffset;
    indices_count = count;
}

void Model::set_texture(Texture& texture) {
    switch (texture.getType()) {
    case 0:
        texture_diffuse = texture;
        break;
    case 1:
        texture_ambient = texture;
        break;
    case 2:
        texture_specular = texture;
        break;
    default:
        break;
    }
}

void Model::render() {
    vao.use();
    if (indices_count != 0) {
        index_vbo.use();
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices_count), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(static_cast<std::uintptr_t>(first_index_byteOffset)));
    } else if (verteces_count != 0) {
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verteces_count));
    }
}

void Model::prepareDraw(ShaderProgram& program, UBO& ubo) {
    const glm::mat4& world = getTransformMatrix();
    glUniformMatrix4fv(static_cast<GLint>(program.getUniformLoc("model")), 1, GL_FALSE, glm::value_ptr(world));
    texture_diffuse.use();
    texture_ambient.use();
    texture_specular.use();
    ubo.load(&material, sizeof(Material), GL_STATIC_DRAW);
}

void Model::render(ShaderProgram& program, UBO& ubo) {
    prepareDraw(program, ubo);
    render();
}

void Model::renderInstances(unsigned int instances) {
    if (instances == 0)
        return;
    vao.use();
    const auto n = static_cast<GLsizei>(instances);
    if (indices_count != 0) {
        index_vbo.use();
        glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(indices_count), GL_UNSIGNED_INT,
                                reinterpret_cast<const void*>(static_cast<std::uintptr_t>(first_index_byteOffset)), n);
    } else if (verteces_count != 0) {
        glDrawArraysInstanced(GL_TRIANGLES, 0, static_cast<GLsizei>(verteces_count), n);
    }
}

void Model::renderInstances(ShaderProgram& program, UBO& ubo, unsigned int instances) {
    if (instances == 0)
        return;
    prepareDraw(program, ubo);
    renderInstances(instances);
}

void vertex_attrib_config() {
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
}

void texCoords_attrib_config() {
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
}

void normals_attrib_config() {
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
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
