// The models' buffers and draws.

#include "Model.h"

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include <cstdint>
#include <utility>

// Holds a mesh's vertex array, buffers and materials, and issues its draws. The loaders fill one
// buffer each and record its layout in the vertex array; the draws then bind that array and use
// indices when there are any, plain vertices otherwise. Two paths set up the state before a draw:
// prepareDraw for the three textures and the material block, renderPbr for the PBR material
// buffer. Both take the world matrix from the node and set winding and culling from it.
Model::Model(Node* parent) : Node(parent) {}

Model::~Model() = default;

void Model::load_verteces(const glm::vec3* verteces, unsigned int count) {
    vao.use();
    vertex_vbo.use();
    vertex_vbo.load(verteces, static_cast<int>(count * sizeof(glm::vec3)), GL_STATIC_DRAW);
    // Comes after both binds: glVertexAttribPointer stores the buffer bound at that moment into
    // the vertex array bound at that moment.
    vertex_attrib_config();
    verteces_count = count;
}

void Model::load_indices(const unsigned int* indices, unsigned int count) {
    vao.use();
    // Bound while `vao` is, so the vertex array records it.
    index_vbo.use();
    index_vbo.load(indices, static_cast<int>(count * sizeof(unsigned int)), GL_STATIC_DRAW);
    // Selects the whole buffer but leaves the byte offset alone, so set_index_range belongs after
    // this call, which would overwrite its count.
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

namespace {

// Makes the attribute's buffer if it has none yet and fills it.
void loadPbrAttribute(VAO& vao, std::optional<BO>& vbo, PbrAttribute attribute, int components, const void* data,
                      std::size_t bytes) {
    vao.use();
    // An empty optional means the mesh lacks the attribute, which renderPbr relies on; even a load
    // of zero elements creates the buffer and ends that state.
    if (!vbo)
        vbo.emplace(VERTEX);
    vbo->use();
    vbo->load(data, static_cast<int>(bytes), GL_STATIC_DRAW);
    pbr_attrib_config(attribute, components);
}

} // namespace

void Model::load_tangents(const glm::vec4* tangents, unsigned int count) {
    loadPbrAttribute(vao, tangents_vbo, tangentAttribute, 4, tangents, count * sizeof(glm::vec4));
}

void Model::load_texCoords1(const glm::vec2* texCoords, unsigned int count) {
    loadPbrAttribute(vao, texCoords1_vbo, texCoord1Attribute, 2, texCoords, count * sizeof(glm::vec2));
}

void Model::load_colours(const glm::vec4* colours, unsigned int count) {
    loadPbrAttribute(vao, colours_vbo, colourAttribute, 4, colours, count * sizeof(glm::vec4));
}

void Model::set_index_range(std::uint64_t first_byteOffset, std::uint64_t count) {
    // In bytes, not indices: a range starting at index 300 has offset 1200, as indices are 4
    // bytes. A count of 0 makes the draws fall back to the unindexed vertices.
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
    // Any other type leaves all three slots as they were.
    default:
        break;
    }
}

void Model::render() {
    vao.use();
    if (indices_count != 0) {
        index_vbo.use();
        // With an index buffer bound, the pointer argument is read as a byte offset into it, hence
        // the cast from an integer.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices_count), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(static_cast<std::uintptr_t>(first_index_byteOffset)));
    } else if (verteces_count != 0) {
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verteces_count));
    }
}

void Model::prepareDraw(ShaderProgram& program, UBO& ubo) {
    const glm::mat4& world = getTransformMatrix();
    // glUniform calls write to the program in use, so `program` has to be current by this point.
    glUniformMatrix4fv(static_cast<GLint>(program.getUniformLoc("model")), 1, GL_FALSE, glm::value_ptr(world));
    applyFaceState(world);
    glUniform1i(static_cast<GLint>(program.getUniformLoc("backFacesFlipped")), sides == FaceSides::BothSides);
    texture_diffuse.use();
    texture_ambient.use();
    texture_specular.use();
    // Consecutive draws of one material, or of equal ones, share one upload.
    ubo.loadWhenChanged(&material, sizeof(Material), GL_STATIC_DRAW);
}

void Model::applyFaceState(const glm::mat4& world) const {
    // A mirroring transform reverses the winding on screen. A scale of (-1, 1, 1) has determinant
    // -1, so clockwise triangles become the front ones. Both this and culling are context state
    // that outlives the draw, so each branch sets its value outright.
    glFrontFace(glm::determinant(glm::mat3(world)) < 0.0f ? GL_CW : GL_CCW);
    if (sides == FaceSides::FrontOnly)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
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
    // Tested before prepareDraw, so that an empty batch changes no GL state and uploads no
    // material.
    if (instances == 0)
        return;
    prepareDraw(program, ubo);
    renderInstances(instances);
}

void Model::renderInstanceRange(ShaderProgram& program, UBO& ubo, unsigned int firstInstance,
                                unsigned int instances) {
    prepareDraw(program, ubo);
    vao.use();
    const auto n = static_cast<GLsizei>(instances);
    if (indices_count != 0) {
        index_vbo.use();
        // The base instance shifts only attributes with a divisor; gl_InstanceID still starts at
        // 0, so a shader indexing by it does not see firstInstance.
        glDrawElementsInstancedBaseInstance(
            GL_TRIANGLES, static_cast<GLsizei>(indices_count), GL_UNSIGNED_INT,
            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(first_index_byteOffset)), n, firstInstance);
    } else if (verteces_count != 0) {
        glDrawArraysInstancedBaseInstance(GL_TRIANGLES, 0, static_cast<GLsizei>(verteces_count), n, firstInstance);
    }
}

void Model::renderPbr(ShaderProgram& program, PbrMaterialBuffer& materials) {
    const glm::mat4& world = getTransformMatrix();
    glUniformMatrix4fv(static_cast<GLint>(program.getUniformLoc("model")), 1, GL_FALSE, glm::value_ptr(world));
    applyFaceState(world);
    materials.use(pbr);
    const std::pair<const std::optional<BO>&, PbrAttribute> optional[] = {
        {tangents_vbo, tangentAttribute}, {texCoords1_vbo, texCoord1Attribute}, {colours_vbo, colourAttribute}};
    // An attribute without an array reads the context's current value, which is not part of the
    // vertex array and persists between draws. It is set here for each missing attribute, or a
    // value left by other code would show through.
    for (const auto& [vbo, attribute] : optional)
        if (!vbo) glVertexAttrib4fv(attribute, glm::value_ptr(absentAttributeValue(attribute)));
    render();
}

void vertex_attrib_config() {
    glEnableVertexAttribArray(0);
    // Stride 0 means tightly packed, matching the arrays the loaders upload.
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


void pbr_attrib_config(PbrAttribute attribute, int components) {
    glEnableVertexAttribArray(attribute);
    // `components` must match the uploaded element: 4 for tangents and colours, 2 for the second
    // texture coordinates.
    glVertexAttribPointer(attribute, components, GL_FLOAT, GL_FALSE, 0, nullptr);
}
