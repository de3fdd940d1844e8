#pragma once
// Scene-graph nodes and the drawable model built on them.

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

    virtual glm::mat4& getTransformMatrix();
    virtual glm::vec3& e_position();
    virtual glm::quat& e_rotation();
    virtual glm::vec3& e_scale();
    virtual void recalcMatrices();

    const glm::vec3& c_position() const { return position; }
    const glm::quat& c_rotation() const { return rotation; }
    const glm::vec3& c_scale() const { return scale; }

    // Marks every descendant, depth first; leaves this node's flags alone.
    void invalidateParent();
    // Silently refuses the current parent and any link that would close a
    // cycle (this node or one of its descendants).
    void setParent(Node* parent);
    Node* getParent() { return parent; }
    const std::vector<Node*>& getChildren() const { return children; }
    bool isChanged() const { return changed; }

protected:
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

// The vertices and triangles of a UV sphere around the origin: detail + 1
// rings from the +z pole to the -z pole, each with detail + 1 vertices (the
// seam repeats the first), and triangles counter-clockwise seen from outside.
// Empty when the radius is not a positive finite number or detail is below 1,
// where the layout has no meaning.
struct SphereMesh {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<unsigned int> indices;
};
SphereMesh sphereMesh(float radius, int detail);
