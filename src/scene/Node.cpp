// Scene-graph nodes: links that stay consistent through copies and
// destruction, and lazily rebuilt matrices.

#include "Node.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>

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
