/*
 * Keeps scene nodes linked in both directions and their matrices up to date on demand, and
 * computes the vertices and indices of a sphere. The editing accessors only raise flags, on the
 * node and down through its descendants; the work waits until a world matrix is asked for, which
 * pulls fresh matrices from the ancestors first. Copying, assigning and destroying keep the
 * parent's child list in step, since it holds raw pointers.
 */
#include "Model.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

Node::Node(Node* parent) : parent(parent) {
    if (parent != nullptr) {
        parent->children.push_back(this);
        parent_changed = true;
    }
}

// A stale matrix is not worth copying, so identity stands in for it; the copied flag makes the
// first request rebuild it.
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
    // Comes before the flag is settled below, because a change of parent raises parent_changed,
    // which a current world matrix taken from the source must then clear.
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

// Without both steps the parent's list and the children's parent pointers would dangle.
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

glm::mat4& Node::getTransformMatrix() {
    recalcMatrices();
    return result_transform;
}

// The flags go up before the caller writes. A reference kept past the next matrix update changes
// the position unnoticed, so fetch it anew for each edit.
glm::vec3& Node::e_position() {
    changed = true;
    invalidateParent();
    return position;
}

glm::quat& Node::e_rotation() {
    changed = true;
    invalidateParent();
    return rotation;
}

glm::vec3& Node::e_scale() {
    changed = true;
    invalidateParent();
    return scale;
}

void Node::recalcMatrices() {
    if (changed)
        transform = glm::scale(glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(rotation), scale);
    // Either flag makes the world matrix stale, but only `changed` costs a new local matrix; both
    // stay set until the product is done.
    if (!changed && !parent_changed)
        return;
    // The virtual call lets a Camera or Light ancestor run its own update.
    result_transform = parent != nullptr ? parent->getTransformMatrix() * transform : transform;
    changed = false;
    parent_changed = false;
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
    // Walks up from the new parent; meeting this node means a cycle. A null parent skips the loop,
    // so detaching is never refused.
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
    // Written as a negation so that a NaN radius fails too.
    if (!(radius > 0.0f) || !std::isfinite(radius) || detail < 1)
        return mesh;
    const float pi = 3.1415927f;
    const float inv = 1.0f / radius;
    const float step = pi / static_cast<float>(detail);
    const auto side = static_cast<std::size_t>(detail) + 1;
    mesh.positions.reserve(side * side);
    mesh.normals.reserve(side * side);
    for (int i = 0; i <= detail; ++i) {
        // Latitude falls from pi/2 to -pi/2: with detail 4 the step is 45 degrees and ring 2 is
        // the equator.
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
        // First vertex of ring i, with k2 directly below it: for detail 4, ring 1 starts at 5 and
        // ring 2 at 10.
        auto k1 = static_cast<unsigned int>(i * (detail + 1));
        auto k2 = k1 + static_cast<unsigned int>(detail) + 1;
        for (int j = 0; j < detail; ++j, ++k1, ++k2) {
            // On a pole ring k1 and k1 + 1 coincide, so this triangle would have no area. Detail 4
            // gives 4 + 8 + 8 + 4 = 24 triangles.
            if (i != 0)
                mesh.indices.insert(mesh.indices.end(), {k1, k2, k1 + 1});
            if (i != detail - 1)
                mesh.indices.insert(mesh.indices.end(), {k1 + 1, k2, k2 + 1});
        }
    }
    return mesh;
}
