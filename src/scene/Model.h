#pragma once
// Scene-graph nodes, the drawable model built on them, and the sphere
// generator.

#include "Buffers.h"
#include "Shader.h"
#include "Texture.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstddef>
#include <cstdint>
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

// The material block at uniform binding point 1 (std140): each vec3 starts a
// 16-byte slot, and `p` fills the last word of the third. The padding words
// are named and zeroed so that the 48 uploaded bytes are all defined.
struct alignas(16) Material {
    glm::vec3 ka{0.2f};
    float unused0 = 0.0f;
    glm::vec3 kd{0.2f};
    float unused1 = 0.0f;
    glm::vec3 ks{0.2f};
    float p = 1.0f;
};
static_assert(sizeof(Material) == 48, "the material block is 48 bytes");
static_assert(offsetof(Material, ka) == 0, "std140 offset of ka");
static_assert(offsetof(Material, kd) == 16, "std140 offset of kd");
static_assert(offsetof(Material, ks) == 32, "std140 offset of ks");
static_assert(offsetof(Material, p) == 44, "std140 offset of p");

// A drawable node: one vertex array over three tightly packed attribute
// buffers (0 position, 1 texture coordinate, 2 normal), an index buffer, the
// range of it to draw, three material textures and the material block.
//
// Copies share the vertex array, the buffers and the textures through their
// handle counts; the last holder of each deletes it. Like Node it has no move
// operations, so a relocated model is copied and the old one destroyed.
class Model : public Node {
public:
    // Creates the vertex array and empty buffers, and gives the three texture
    // slots the white fallback (making it, on unit 3, if it does not exist
    // yet). Uploads no mesh. Leaves `vao` bound.
    explicit Model(Node* parent = nullptr);
    Model(const Model& other) = default;
    Model& operator=(const Model& other) = default;
    ~Model() override;

    // Each load binds `vao` and the buffer and leaves both bound; the
    // attribute setup is recorded in `vao`, so every copy draws with it.
    void load_verteces(const glm::vec3* verteces, unsigned int count);
    void load_indices(const unsigned int* indices, unsigned int count);
    void load_texCoords(const glm::vec2* texCoords, unsigned int count);
    void load_normals(const glm::vec3* normals, unsigned int count);
    // The offset is in bytes into the index buffer, not an index.
    void set_index_range(std::uint64_t first_byteOffset, std::uint64_t count);
    // Routes a texture of type 0, 1 or 2 to its slot; ignores any other.
    void set_texture(Texture& texture);

    // Indexed when indices are loaded, else over the positions, else
    // nothing; with the current program and textures. Leaves `vao` bound.
    void render();
    // Sets "model" to the world matrix, binds the three textures on their
    // units, refills the material block in `ubo` and draws. The caller has
    // made `program` current.
    void render(ShaderProgram& program, UBO& ubo);
    // The same two draws, each making `instances` copies of the mesh in one
    // instanced call (gl_InstanceID 0 .. instances - 1), which the shader
    // tells apart. Nothing is drawn, and no call made, for 0 instances.
    void renderInstances(unsigned int instances);
    void renderInstances(ShaderProgram& program, UBO& ubo, unsigned int instances);

    Material material;
    VAO vao;
    BO vertex_vbo{VERTEX};
    BO index_vbo{ELEMENT};
    BO normals_vbo{VERTEX};
    BO texCoords_vbo{VERTEX};
    std::uint32_t verteces_count = 0;
    std::uint64_t first_index_byteOffset = 0;
    std::uint64_t indices_count = 0;
    // Slots never set hold the shared white fallback on unit 3, so they
    // leave units 0 to 2 as they were.
    Texture texture_diffuse{3, ""};
    Texture texture_ambient{3, ""};
    Texture texture_specular{3, ""};

private:
    // What the full draws do before drawing: "model", textures, material.
    void prepareDraw(ShaderProgram& program, UBO& ubo);
};

// Attribute setup for the array buffer bound at the time of the call.
void vertex_attrib_config();
void texCoords_attrib_config();
void normals_attrib_config();

// The edges of a list of triangles as GL_LINES index pairs: for triangle
// (a, b, c), the segments (c, a), (a, b), (b, c), in this order and
// direction, which is how Mesa's draw module turns a triangle into lines
// under glPolygonMode(GL_LINE). An edge shared by two triangles appears
// twice, once each way. A trailing partial triangle is left out.
std::vector<unsigned int> wireframeSegments(const unsigned int* triangles, std::size_t indexCount);

// A UV sphere model under `parent` with positions, normals and indices but no
// texture coordinates. A radius that is not a positive finite number or a
// detail below 2 gives no sphere, so nothing is loaded and it draws nothing.
Model genShpere(float radius, int detail, Node* parent);
