#pragma once
// Scene-graph nodes: a local transform, a non-owning link to a parent, and
// the matrices rebuilt lazily from both.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <vector>

// A place in the scene: a local transform and a non-owning link to a parent.
//
// The local matrix (T * R * S) and the world matrix are cached and rebuilt
// only when asked for. `changed` means this node's own transform was handed
// out for editing; `parent_changed` means the link or an ancestor moved.
// An edit flags every descendant; a re-link flags only the node itself.
//
// Nodes never own each other. A copy joins the source's parent as a sibling
// and starts without children; the destructor leaves the parent and detaches
// its children. There are no move operations on purpose: a node that a
// growing vector relocates is copied and the old one destroyed, so that
// bookkeeping always runs.
class Node {
public:
    explicit Node(Node* parent = nullptr);
    Node(const Node& other);
    // Takes the source's transform and parent; keeps its own children.
    Node& operator=(const Node& other);
    virtual ~Node();

    // The world matrix, brought up to date first.
    virtual glm::mat4& getTransformMatrix() { recalcMatrices(); return result_transform; }
    virtual void recalcMatrices();

    const glm::vec3& c_position() const { return position; }
    const glm::quat& c_rotation() const { return rotation; }
    const glm::vec3& c_scale() const { return scale; }
    // Each marks the node changed (markChanged) before handing out its field.
    virtual glm::vec3& e_position() { markChanged(); return position; }
    virtual glm::quat& e_rotation() { markChanged(); return rotation; }
    virtual glm::vec3& e_scale() { markChanged(); return scale; }

    // Marks every descendant, depth first; leaves this node's flags alone.
    void invalidateParent();
    // Silently refuses the current parent and any link that would close a
    // cycle (this node or one of its descendants).
    void setParent(Node* parent);
    Node* getParent() { return parent; }
    const std::vector<Node*>& getChildren() const { return children; }
    bool isChanged() const { return changed; }

protected:
    // What an e_ accessor does before handing out its field: this node's
    // local matrix and every descendant's world matrix are stale.
    void markChanged();

    Node* parent;
    std::vector<Node*> children;
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    bool changed = false;
    glm::mat4 transform{1.0f};
    bool parent_changed = false;
    glm::mat4 result_transform{1.0f};

private:
    void detachChildren();
};
