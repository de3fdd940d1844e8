#pragma once
// The drawable model: a node with its vertex buffers, material and textures.

#include "Buffers.h"
#include "FaceSides.h"
#include "Node.h"
#include "PbrMaterial.h"
#include "SceneDescription.h"
#include "Shader.h"
#include "Texture.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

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
// range of it to draw, three material textures and the material block. An
// imported model may also carry a physically based material and the
// attributes it reads (3 tangent, 4 TEXCOORD_1, 5 COLOR_0), each buffer made
// only when its attribute is loaded.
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
    void load_tangents(const glm::vec4* tangents, unsigned int count);
    void load_texCoords1(const glm::vec2* texCoords, unsigned int count);
    void load_colours(const glm::vec4* colours, unsigned int count);
    // The offset is in bytes into the index buffer, not an index.
    void set_index_range(std::uint64_t first_byteOffset, std::uint64_t count);
    // Routes a texture of type 0, 1 or 2 to its slot; ignores any other.
    void set_texture(Texture& texture);

    // Indexed when indices are loaded, else over the positions, else
    // nothing; with the current program and textures. Leaves `vao` bound.
    void render();
    // Sets "model" to the world matrix and "backFacesFlipped" to whether
    // `sides` lights a back face as its front, binds the three textures on
    // their units, refills the material block in `ubo` unless it holds this
    // material already (UBO::loadWhenChanged) and draws. The caller has made
    // `program` current. Leaves face culling on for FrontOnly, off
    // otherwise, and the front face clockwise where the world matrix mirrors
    // (a negative determinant turns every face's winding), else
    // counter-clockwise.
    void render(ShaderProgram& program, UBO& ubo);
    // The same two draws, each making `instances` copies of the mesh in one
    // instanced call (gl_InstanceID 0 .. instances - 1), which the shader
    // tells apart. Nothing is drawn, and no call made, for 0 instances.
    void renderInstances(unsigned int instances);
    void renderInstances(ShaderProgram& program, UBO& ubo, unsigned int instances);
    // The full draw of the copies firstInstance .. firstInstance + instances
    // - 1 (gl_BaseInstance is firstInstance), made even for 0 instances, so
    // that a pass whose models share out a varying number of copies makes
    // the same calls every frame.
    void renderInstanceRange(ShaderProgram& program, UBO& ubo, unsigned int firstInstance, unsigned int instances);
    // The physically based draw: sets "model" to the world matrix and the
    // faces' culling and winding as render does (the material's doubleSided
    // flips a back face's normal in the shader), has `materials` upload and bind `pbr` unless it holds it already, gives
    // each absent attribute of 3 to 5 its constant (current generic values
    // are context state, not the vertex array's) and draws. Needs `pbr`; the
    // caller has made `program` current.
    void renderPbr(ShaderProgram& program, PbrMaterialBuffer& materials);

    Material material;
    FaceSides sides = FaceSides::Unculled;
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

    // Set for every imported model, OBJ ones included (mapped from their
    // MTL materials); null for the demo's models, which have only the Phong
    // material.
    std::shared_ptr<const PbrMaterial> pbr;
    // The model a frame draws this one with unless the user asks for PBR.
    ShadingModel shading = ShadingModel::Phong;
    std::optional<BO> tangents_vbo, texCoords1_vbo, colours_vbo;

private:
    // What the full draws do before drawing: "model", the faces' state,
    // textures, material.
    void prepareDraw(ShaderProgram& program, UBO& ubo);
    // Culling by `sides`, and the winding that the world matrix leaves.
    void applyFaceState(const glm::mat4& world) const;
};

// Attribute setup for the array buffer bound at the time of the call.
void vertex_attrib_config();
void texCoords_attrib_config();
void normals_attrib_config();
// The same for attributes 3 to 5: `components` floats per vertex.
void pbr_attrib_config(PbrAttribute attribute, int components);

