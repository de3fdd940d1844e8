// Model: what it draws for what is loaded, its buffers and attributes in the
// vertex array, the index range, the full draw's matrix, textures and
// material, copies that outlive their source, and the generated sphere.

#include "Model.h"
#include "Sphere.h"

#include "GLRecorder.h"
#include "GLTest.h"
#include "OffscreenTarget.h"
#include "TestPrograms.h"

#include <glm/gtc/matrix_transform.hpp>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Pixels per side. Each covers 2 / 32 = 0.0625 in device coordinates, so the points probed below
// lie clear of the edges they test.
constexpr int targetSize = 32;

// The red channel at a point given in normalised device coordinates.
int redAt(OffscreenTarget& target, float x, float y) {
    const Image picture = target.picture();
    // Maps -1 .. 1 onto 0 .. width and truncates: 0.5 gives 1.5 / 2 * 32 = 24. Exactly 1 would
    // give 32, one past the last column, so points have to stay below 1.
    const int px = static_cast<int>((x + 1) / 2 * target.width);
    const int py = static_cast<int>((y + 1) / 2 * target.height);
    return picture.at(px, py)[0];
}

// Spans the whole device range, so with an identity matrix it covers every pixel of a target.
// Vertices 0 and 2 are the ends of the diagonal that both triangles share.
const std::vector<glm::vec3> quad = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
const std::vector<unsigned int> quadIndices = {0, 1, 2, 2, 3, 0};

// Can also be called on a model that already holds data: both counts are then replaced by 4 and 6.
void loadQuad(Model& m) {
    m.load_verteces(quad.data(), static_cast<unsigned int>(quad.size()));
    m.load_indices(quadIndices.data(), static_cast<unsigned int>(quadIndices.size()));
}

// The draw calls of one plain render of `m`.
std::vector<GLCall> drawsOfRender(Model& m) {
    // The recorder lives only for this render, so earlier loads and draws are not in the result.
    GLRecorder rec;
    m.render();
    return drawCalls(rec.calls());
}

using ModelTest = GLTest;

// One model is loaded step by step, and each expectation builds on what the steps before it left,
// so the order of the blocks matters.
TEST_F(ModelTest, DrawModeFollowsWhatIsLoaded) {
    Model m;
    EXPECT_TRUE(drawsOfRender(m).empty()) << "nothing loaded draws nothing";

    const std::vector<glm::vec3> three = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.load_verteces(three.data(), 3);
    const std::vector<glm::vec3> normals(3, glm::vec3(0, 0, 1));
    // Five against three vertices on purpose: a draw that took its count from the latest load
    // would ask for 5.
    const std::vector<glm::vec2> uvs(5, glm::vec2(0.5f));
    m.load_normals(normals.data(), 3);
    m.load_texCoords(uvs.data(), 5);
    const std::vector<GLCall> arrays = drawsOfRender(m);
    ASSERT_EQ(arrays.size(), 1u);
    EXPECT_EQ(arrays[0].name, "glDrawArrays");
    EXPECT_EQ(arrays[0].i(0), GL_TRIANGLES);
    EXPECT_EQ(arrays[0].i(1), 0);
    EXPECT_EQ(arrays[0].i(2), 3) << "normals and texture coordinates do not change the count";

    loadQuad(m);
    const std::vector<GLCall> elements = drawsOfRender(m);
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].name, "glDrawElements");
    EXPECT_EQ(elements[0].i(0), GL_TRIANGLES);
    EXPECT_EQ(elements[0].i(1), 6);
    EXPECT_EQ(elements[0].i(2), GL_UNSIGNED_INT);
    // With an element buffer bound, the pointer argument of glDrawElements is an offset into that
    // buffer.
    EXPECT_EQ(elements[0].i(3), 0) << "byte offset";

    m.set_index_range(12, 3);
    loadQuad(m);
    const std::vector<GLCall> ranged = drawsOfRender(m);
    ASSERT_EQ(ranged.size(), 1u);
    EXPECT_EQ(ranged[0].i(3), 12) << "a reload keeps the offset";
    EXPECT_EQ(ranged[0].i(1), 6) << "and takes the new count";
}

// Checks both halves of a load: the bytes in each buffer, and the vertex array state that ties
// each buffer to its attribute location.
TEST_F(ModelTest, BuffersAndAttributesLandInTheVertexArray) {
    Model m;
    const std::vector<glm::vec2> uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const std::vector<glm::vec3> normals(4, glm::vec3(0, 0, 1));
    loadQuad(m);
    m.load_texCoords(uvs.data(), 4);
    m.load_normals(normals.data(), 4);
    EXPECT_EQ(m.verteces_count, 4u);
    EXPECT_EQ(m.indices_count, 6u);

    EXPECT_EQ(readBufferAs<glm::vec3>(m.vertex_vbo.handler, 0, 4), quad);
    EXPECT_EQ(readBufferAs<unsigned int>(m.index_vbo.handler, 0, 6), quadIndices);
    EXPECT_EQ(readBufferAs<glm::vec2>(m.texCoords_vbo.handler, 0, 4), uvs);
    EXPECT_EQ(readBufferAs<glm::vec3>(m.normals_vbo.handler, 0, 4), normals);

    GLint elementBuffer = 0;
    // The element buffer binding belongs to the vertex array, so it can be read without binding
    // the array first.
    glGetVertexArrayiv(m.vao.handler, GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
    EXPECT_EQ(static_cast<unsigned int>(elementBuffer), m.index_vbo.handler);

    struct Row {
        GLuint location;
        unsigned int buffer;
        GLint components;
    };
    const Row rows[] = {{0, m.vertex_vbo.handler, 3}, {1, m.texCoords_vbo.handler, 2}, {2, m.normals_vbo.handler, 3}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.location);
        // Each starting value differs from the one expected, so a query that fails and writes
        // nothing cannot pass.
        GLint enabled = 0, size = 0, type = 0, normalized = 1, stride = -1, buffer = 0;
        glGetVertexArrayIndexediv(m.vao.handler, r.location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexArrayIndexediv(m.vao.handler, r.location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexArrayIndexediv(m.vao.handler, r.location, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        glGetVertexArrayIndexediv(m.vao.handler, r.location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
        glGetVertexArrayIndexediv(m.vao.handler, r.location, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        // glGetVertexAttribiv reads the bound vertex array, unlike the queries above, which name
        // theirs. Without this bind it would report on some other array.
        m.vao.use();
        glGetVertexAttribiv(r.location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        EXPECT_EQ(enabled, GL_TRUE);
        EXPECT_EQ(size, r.components);
        EXPECT_EQ(type, GL_FLOAT);
        EXPECT_EQ(normalized, GL_FALSE);
        // Zero means tightly packed to OpenGL, not a stride of no bytes.
        EXPECT_EQ(stride, 0);
        EXPECT_EQ(static_cast<unsigned int>(buffer), r.buffer);
    }
}

TEST_F(ModelTest, IndexRangeSelectsWhichTrianglesAreDrawn) {
    // Two quads, left and right half of the screen; the range picks the right.
    const std::vector<glm::vec3> halves = {{-1, -1, 0}, {0, -1, 0}, {0, 1, 0}, {-1, 1, 0},
                                           {0, -1, 0},  {1, -1, 0}, {1, 1, 0}, {0, 1, 0}};
    // The second six refer to vertices 4 to 7 only, so the two halves share no vertex and drawing
    // one cannot touch the other.
    const std::vector<unsigned int> indices = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
    Model m;
    m.load_verteces(halves.data(), 8);
    m.load_indices(indices.data(), 12);
    // The offset is in bytes and the count in indices: 24 bytes skip six 4-byte indices, and the
    // remaining six are drawn.
    m.set_index_range(24, 6);
    m.material.kd = glm::vec3(1.0f);
    ShaderProgram program = flatKdProgram();
    UBO material(48, 1);
    // Nothing below binds the target, so it has to exist before the render whose pixels are read
    // from it.
    OffscreenTarget target(targetSize, targetSize, GL_RGBA8);
    GLRecorder rec;
    m.render(program, material);
    ASSERT_EQ(rec.count("glDrawElements"), 1u);
    EXPECT_EQ(rec.named("glDrawElements")[0].i(1), 6);
    EXPECT_EQ(rec.named("glDrawElements")[0].i(3), 24);
    EXPECT_EQ(redAt(target, -0.5f, 0.0f), 0) << "the first six indices are skipped";
    EXPECT_EQ(redAt(target, 0.5f, 0.0f), 255) << "the seventh index on is drawn";
}

// Follows one full draw from its GL calls to its pixels. The parent's shift and the model's own
// scale are set separately, so the matrix also shows that the node hierarchy is applied.
TEST_F(ModelTest, FullDrawSetsMatrixTexturesAndMaterialThenDraws) {
    Node parent;
    parent.e_position() = {0.25f, 0.0f, 0.0f};
    Model m(&parent);
    loadQuad(m);
    m.e_scale() = glm::vec3(0.5f);
    m.material.kd = {1.0f, 0.5f, 0.25f};
    m.material.p = 7.0f;
    ShaderProgram program = flatKdProgram();
    UBO material(48, 1);
    OffscreenTarget target(targetSize, targetSize, GL_RGBA8);

    GLRecorder rec;
    m.render(program, material);

    // Just the listed calls are kept, in the order they were made: matrix, three texture slots,
    // material block, draw.
    EXPECT_EQ(rec.sequence({"glUniformMatrix4fv", "glActiveTexture", "glBufferData", "glDrawElements"}),
              (std::vector<std::string>{"glUniformMatrix4fv", "glActiveTexture", "glActiveTexture", "glActiveTexture",
                                        "glBufferData", "glDrawElements"}));
    const GLCall matrix = rec.named("glUniformMatrix4fv").at(0);
    EXPECT_EQ(matrix.i(0), glGetUniformLocation(program.handler, "model"));
    EXPECT_EQ(matrix.i(1), 1);
    EXPECT_EQ(matrix.i(2), GL_FALSE);
    // The parent's shift is applied after the model's scale: the quad's edge at x = 1 goes to 0.5
    // and then to 0.75. In the other order the shift would be halved too.
    const glm::mat4 world = glm::scale(glm::translate(glm::mat4(1.0f), {0.25f, 0.0f, 0.0f}), glm::vec3(0.5f));
    const std::vector<float> sent = matrix.dataAs<float>();
    ASSERT_EQ(sent.size(), 16u);
    // glm stores columns one after another, so k / 4 is the column and k % 4 the row; the x shift
    // of 0.25 is at k = 12.
    for (int k = 0; k < 16; ++k)
        EXPECT_FLOAT_EQ(sent[k], world[k / 4][k % 4]) << k;

    // Never-set slots hold the fallback and bind on unit 3 only.
    for (const GLCall& c : rec.named("glActiveTexture"))
        EXPECT_EQ(c.i(0), GL_TEXTURE3);
    // All three slots are compared with the diffuse handle because, while unset, they share one
    // fallback texture.
    for (const GLCall& c : rec.named("glBindTexture"))
        EXPECT_EQ(c.i(1), static_cast<long long>(m.texture_diffuse.handler));

    const GLCall upload = rec.named("glBufferData").at(0);
    EXPECT_EQ(upload.i(0), GL_UNIFORM_BUFFER);
    EXPECT_EQ(upload.i(1), 48);
    EXPECT_EQ(upload.i(3), GL_STATIC_DRAW);
    // Three groups of four floats. `kd` fills floats 4 to 6 and `p` the last one, directly after a
    // three-component colour; the 0.2 values are those a new model starts with.
    const std::vector<float> block = {0.2f, 0.2f, 0.2f, 0.0f, 1.0f, 0.5f, 0.25f, 0.0f, 0.2f, 0.2f, 0.2f, 7.0f};
    EXPECT_EQ(upload.dataAs<float>(), block);
    EXPECT_EQ(readBufferAs<float>(material.handler, 0, 12), block);

    // The quad scaled by half and moved right covers x in [-0.25, 0.75].
    EXPECT_EQ(redAt(target, 0.5f, 0.0f), 255);
    EXPECT_EQ(redAt(target, -0.5f, 0.0f), 0);
}

// The material block is written only when the drawn material differs from
// what it holds: drawn again, or after a model of an equal material, none;
// after an edit, or after another model's material, the whole block again.
TEST_F(ModelTest, TheMaterialBlockIsWrittenOnlyWhenTheMaterialChanges) {
    // `twin` is a separate object with an equal material, which tells a comparison by value from
    // one by address.
    Model m, twin, other;
    for (Model* model : {&m, &twin, &other})
        loadQuad(*model);
    m.material.kd = twin.material.kd = glm::vec3(1.0f);
    other.material.kd = glm::vec3(0.5f);
    ShaderProgram program = flatKdProgram();
    UBO material(48, 1);
    OffscreenTarget target(targetSize, targetSize, GL_RGBA8);
    // The rows run in order against one block, and each expectation depends on what the row before
    // left in it.
    const struct {
        const char* label;
        // A reference, so that an edit made by `before` reaches the model that is drawn.
        Model& drawn;
        std::function<void()> before;
        bool uploads;
    } draws[] = {
        {"first draw", m, [] {}, true},
        {"the same model again", m, [] {}, false},
        {"a model of an equal material", twin, [] {}, false},
        {"an edited material", m, [&m] { m.material.p = 3.0f; }, true},
        {"another model's material", other, [] {}, true},
        {"the first again", m, [] {}, true},
    };
    for (const auto& draw : draws) {
        SCOPED_TRACE(draw.label);
        // Runs ahead of the recorder, so that only calls made by the draw are counted.
        draw.before();
        GLRecorder rec;
        draw.drawn.render(program, material);
        EXPECT_EQ(rec.count("glBufferData"), draw.uploads ? 1u : 0u);
        // Checked for skipped uploads as well: leaving the block alone is right only if it already
        // holds this model's material.
        const std::vector<float> held = readBufferAs<float>(material.handler, 0, 12);
        // A byte comparison, so `Material` has to match the block's layout, with `p` in the last
        // float.
        EXPECT_EQ(std::memcmp(held.data(), &draw.drawn.material, sizeof(Material)), 0);
        // The tolerance is for `other`: 0.5 * 255 = 127.5, which an 8-bit channel holds as 127 or
        // 128.
        EXPECT_NEAR(redAt(target, 0.0f, 0.0f), draw.drawn.material.kd.r * 255.0f, 1.0f);
    }
}

// The image is written on the first call only; later calls return the same path.
std::string writeTexturePng() {
    static const std::string path = [] {
        const std::string p = artefactPath("model-test-texture.png");
        const std::array<unsigned char, 12> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
        // The last argument is the row stride in bytes: two texels of three channels.
        stbi_write_png(p.c_str(), 2, 2, 3, rgb.data(), 6);
        return p;
    }();
    return path;
}

// Loads a texture of each type code in turn into the same model, and checks after each that the
// matching slot changed and the others did not.
TEST_F(ModelTest, SetTextureRoutesByTypeAndIgnoresOtherCodes) {
    const std::string png = writeTexturePng();
    Model m;
    // Taken before any slot is set, so it is the handle of the shared fallback.
    const unsigned int fallback = m.texture_diffuse.handler;
    struct Case {
        unsigned int type;
        Texture Model::*slot; // null: no slot takes it
    };
    // Codes that no slot takes come first, while all slots still hold the fallback; the last three
    // then fill every slot for the draw below.
    const Case cases[] = {{3, nullptr}, {4, nullptr}, {31, nullptr},
                          {0, &Model::texture_diffuse}, {1, &Model::texture_ambient}, {2, &Model::texture_specular}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Texture t(c.type, png);
        // If loading failed and gave the fallback, the slots would look right without any routing,
        // so the case stops here.
        ASSERT_NE(t.handler, fallback);
        // A snapshot for the slots that must not change. By the later cases these include slots
        // set earlier, which have to keep their textures.
        Model before(m);
        m.set_texture(t);
        for (Texture Model::*slot : {&Model::texture_diffuse, &Model::texture_ambient, &Model::texture_specular}) {
            if (slot == c.slot) {
                EXPECT_EQ((m.*slot).handler, t.handler);
                EXPECT_EQ((m.*slot).getType(), c.type);
            } else {
                EXPECT_EQ((m.*slot).handler, (before.*slot).handler);
                EXPECT_EQ((m.*slot).getType(), (before.*slot).getType());
            }
        }
    }

    // Once set, a slot binds on its own unit in the full draw.
    ShaderProgram program = flatKdProgram();
    UBO material(48, 1);
    GLRecorder rec;
    m.render(program, material);
    std::vector<long long> units;
    for (const GLCall& c : rec.named("glActiveTexture"))
        units.push_back(c.i(0));
    // The reverse of the fallback case, where all three slots bind on unit 3.
    EXPECT_EQ(units, (std::vector<long long>{GL_TEXTURE0, GL_TEXTURE1, GL_TEXTURE2}));
}

// Copies share the source's GL objects instead of duplicating them, so those objects have to live
// until the last model that uses them is gone.
TEST_F(ModelTest, CopyDrawsAfterTheSourceIsGone) {
    auto source = std::make_unique<Model>();
    loadQuad(*source);
    source->material.kd = glm::vec3(1.0f);
    Model copy(*source);
    // Default constructed first, so that assignment onto an existing model is covered as well as
    // copy construction.
    Model assigned;
    assigned = *source;
    // Kept as plain numbers because `source` no longer exists when they are checked.
    const unsigned int vao = source->vao.handler;
    const unsigned int vertices = source->vertex_vbo.handler;
    EXPECT_EQ(copy.vao.handler, vao);
    EXPECT_EQ(assigned.vao.handler, vao);
    EXPECT_EQ(assigned.index_vbo.handler, source->index_vbo.handler);
    EXPECT_EQ(assigned.indices_count, 6u);
    source.reset();

    EXPECT_TRUE(glIsVertexArray(vao));
    EXPECT_TRUE(glIsBuffer(vertices));
    ShaderProgram program = flatKdProgram();
    UBO material(48, 1);
    for (Model* m : {&copy, &assigned}) {
        // A new target for each model, so the pixels drawn by `copy` cannot stand in for those of
        // `assigned`.
        OffscreenTarget target(targetSize, targetSize, GL_RGBA8);
        m->render(program, material);
        EXPECT_EQ(redAt(target, 0.0f, 0.0f), 255);
        // The centre lies on the shared diagonal. This point is near vertex 3, which only the
        // second triangle has, so it shows that all six indices are drawn.
        EXPECT_EQ(redAt(target, -0.9f, 0.9f), 255);
    }
}

TEST_F(ModelTest, GeneratedSphereIsUploadedAndIndexed) {
    Node root;
    Model sphere = genShpere(1.0f, 16, &root);
    // The sphere is returned by value, so the parent has to list the caller's object and not one
    // that lived inside the function.
    EXPECT_NE(std::find(root.getChildren().begin(), root.getChildren().end(), &sphere), root.getChildren().end());
    // One entry means that no stale child stayed behind from the return.
    EXPECT_EQ(root.getChildren().size(), 1u);
    EXPECT_EQ(sphere.getParent(), &root);

    const SphereMesh mesh = sphereMesh(1.0f, 16);
    // Detail 16 gives 17 x 17 = 289 vertices; the 1440 indices make 480 triangles.
    EXPECT_EQ(sphere.verteces_count, 289u);
    EXPECT_EQ(sphere.indices_count, 1440u);
    EXPECT_EQ(sphere.first_index_byteOffset, 0u);
    EXPECT_EQ(readBufferAs<glm::vec3>(sphere.vertex_vbo.handler, 0, 289), mesh.positions);
    EXPECT_EQ(readBufferAs<glm::vec3>(sphere.normals_vbo.handler, 0, 289), mesh.normals);
    EXPECT_EQ(readBufferAs<unsigned int>(sphere.index_vbo.handler, 0, 1440), mesh.indices);
    // Starts as the opposite of what is expected: no texture coordinates are loaded, so attribute
    // 1 has to be reported as disabled.
    GLint texCoords = GL_TRUE;
    glGetVertexArrayIndexediv(sphere.vao.handler, 1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &texCoords);
    EXPECT_EQ(texCoords, GL_FALSE);

    // Drawn small in the middle of the target: the centre is covered, a
    // corner is not.
    sphere.e_scale() = glm::vec3(0.5f);
    sphere.material.kd = glm::vec3(1.0f);
    ShaderProgram program = flatKdProgram();
    UBO material(48, 1);
    OffscreenTarget target(targetSize, targetSize, GL_RGBA8);
    sphere.render(program, material);
    EXPECT_EQ(redAt(target, 0.0f, 0.0f), 255);
    // Scaled by half, the sphere's radius is 0.5, so this point is just inside its edge, while
    // (0.9, 0.9) is about 1.27 from the centre.
    EXPECT_EQ(redAt(target, 0.45f, 0.0f), 255);
    EXPECT_EQ(redAt(target, 0.9f, 0.9f), 0);
}

// Input that gives no surface still yields a usable model attached to its parent, with both counts
// zero and no buffer upload.
TEST_F(ModelTest, DegenerateSphereLoadsAndDrawsNothing) {
    struct Case {
        const char* name;
        // NaN compares false with everything, so a check such as radius <= 0 would not catch it;
        // it needs its own case.
        float radius;
        int detail;
    };
    const Case cases[] = {
        {"detail 1", 1.0f, 1},
        {"detail 0", 1.0f, 0},
        {"zero radius", 0.0f, 16},
        {"NaN radius", std::numeric_limits<float>::quiet_NaN(), 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node root;
        // Spans both the generation and the render, so one recording shows that neither uploads
        // nor draws.
        GLRecorder rec;
        Model sphere = genShpere(c.radius, c.detail, &root);
        EXPECT_EQ(sphere.getParent(), &root);
        EXPECT_EQ(sphere.verteces_count, 0u);
        EXPECT_EQ(sphere.indices_count, 0u);
        EXPECT_EQ(rec.count("glBufferData"), 0u);
        sphere.render();
        EXPECT_TRUE(drawCalls(rec.calls()).empty());
    }
}

} // namespace
