// The physically based side of buildScene against a real context: the
// optional vertex attributes, sRGB and linear textures with their sampler
// objects, the material block's bytes and std140 offsets as GLSL sees them,
// and the block uploaded and bound only when the material changes.

#include "PbrMaterial.h"
#include "SceneBuild.h"

#include "GLRecorder.h"
#include "GLTest.h"
#include "TestPrograms.h"

#include <stb/stb_image_write.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A PNG of `channels` channels, every texel `value`, as a model embeds it.
ImageSource embeddedPng(const std::string& key, int channels, unsigned char value) {
    // Two by two texels at one byte a channel: 12 bytes for RGB, 4 for grey. The rows have no
    // padding, so the stride given to the writer below is 2 * channels.
    const std::vector<unsigned char> texels(2 * 2 * std::size_t(channels), value);
    ImageSource source;
    source.key = key;
    source.embedded = true;
    // The writer takes a plain function pointer, so the lambda captures nothing and reaches the
    // byte vector through the context argument. It appends, so the PNG comes out whole even if it
    // is handed over in pieces.
    stbi_write_png_to_func(
        [](void* to, void* data, int size) {
            auto* bytes = static_cast<std::vector<unsigned char>*>(to);
            bytes->insert(bytes->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
        },
        &source.bytes, 2, 2, channels, texels.data(), 2 * channels);
    return source;
}

// Indices into SceneDescription::images, so the order here must match the list in pbrScene. The
// enum is unscoped so that its values convert to the maps' integer image fields.
enum Image { rgbImage, greyImage, brokenImage };

// Mesh 0 has every optional attribute and is drawn twice with material 0;
// mesh 1 has none and material 1, which has no textures.
SceneDescription pbrScene() {
    SceneDescription d;
    // The third image is three bytes that form no image file, so decoding it fails; the normal map
    // uses it to show what a failed texture leaves in the block.
    d.images = {embeddedPng("rgb", 3, 136), embeddedPng("grey", 1, 200), ImageSource{"broken", "", {1, 2, 3}, true}};

    MaterialDescription textured;
    textured.shading = ShadingModel::Pbr;
    textured.diffuseMap.image = rgbImage; // the Phong path's copy of the base colour
    PbrMaterialDescription& m = textured.pbr;
    // The numbers from here on are sums of a few powers of two, which floats hold exactly, so the
    // tests can compare the block's members with == and need no tolerance.
    m.baseColorFactor = glm::vec4(0.5f, 0.25f, 1.0f, 0.75f);
    m.emissive = glm::vec3(4.0f, 2.0f, 0.5f);
    m.alphaMode = AlphaMode::Mask;
    m.alphaCutoff = 0.375f;
    m.metallic = 0.125f;
    m.roughness = 0.625f;
    m.normalScale = 0.5f;
    m.occlusionStrength = 0.25f;
    m.doubleSided = true;
    m.baseColorMap.image = rgbImage;
    // The two wrap modes differ, as do the image's filters from the defaults, so a swapped axis or
    // a setting that was dropped shows in the sampler object.
    m.baseColorMap.sampler = {TextureWrap::ClampToEdge, TextureWrap::MirroredRepeat, TextureFilter::Nearest,
                              TextureFilter::NearestMipmapNearest};
    // The same image as the base colour, but read as data: this is what makes the import hold one
    // image in two encodings.
    m.metallicRoughnessMap.image = rgbImage;
    m.metallicRoughnessMap.texCoord = 1;
    // Two rows of three numbers; the block holds each padded with a zero to a vec4. The values
    // differ from the identity and from each other across the rows, so exchanged rows or columns
    // would be noticed.
    m.metallicRoughnessMap.transform = UvTransform{{0.0f, 4.0f, 0.5f}, {-2.0f, 0.0f, -0.25f}};
    m.normalMap.image = brokenImage;
    m.occlusionMap.image = greyImage;
    m.emissiveMap.image = greyImage;
    MaterialDescription plain;
    plain.shading = ShadingModel::Pbr;
    d.materials = {textured, plain};

    MeshDescription full;
    full.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    full.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    full.texCoords = {{0, 0}, {1, 0}, {0, 1}};
    // The fourth components differ in sign, so a readback that lost or fixed the w of a tangent
    // would not match.
    full.tangents = {{1, 0, 0, 1}, {0, 1, 0, -1}, {1, 0, 0, -1}};
    full.texCoords1 = {{0.5f, 0.5f}, {0.25f, 0}, {1, 1}};
    full.colours = {{1, 0, 0, 1}, {0, 1, 0, 0.5f}, {0, 0, 1, 0}};
    full.indices = {0, 1, 2};
    // The last number of the range is the material's index: 0 here, 1 for the bare mesh, and -1
    // where a test wants faces without a material.
    full.ranges = {MeshRange{0, 3, 0}};
    // Copied from the full mesh, so positions, normals, first texture coordinates and indices
    // stay; each optional list has to be emptied by hand. An optional attribute added to the full
    // mesh must be cleared here too.
    MeshDescription bare = full;
    bare.tangents.clear();
    bare.texCoords1.clear();
    bare.colours.clear();
    bare.ranges = {MeshRange{0, 3, 1}};
    d.meshes = {full, bare};
    // One model comes of each instance, in this order: models 0 and 2 draw mesh 0, model 1 draws
    // mesh 1. The tests index scene.models by these positions.
    d.instances = {{0, -1}, {1, -1}, {0, -1}};
    return d;
}

// Asks about level 0 by texture name, so no texture unit's binding is disturbed.
GLint textureLevelInt(GLuint texture, GLenum what) {
    GLint value = 0;
    glGetTextureLevelParameteriv(texture, 0, what, &value);
    return value;
}

GLint samplerInt(GLuint sampler, GLenum what) {
    GLint value = 0;
    glGetSamplerParameteriv(sampler, what, &value);
    return value;
}

class PbrImportTest : public GLTest {
protected:
    void SetUp() override {
        // The base class goes first because buildScene makes GL objects. The assertion on the
        // model count is fatal, and a fatal failure in SetUp keeps the test body from running with
        // indices that do not exist.
        GLTest::SetUp();
        scene = buildScene(pbrScene(), "pbr");
        ASSERT_EQ(scene.models.size(), 3u);
    }
    void TearDown() override {
        // Assigning an empty scene lets go of the models before the base class tears down. Left to
        // the member's own destructor, that would happen after TearDown.
        scene = Scene();
        GLTest::TearDown();
    }

    // Takes a model's index, not a material's: 0 and 2 give the same object. An index out of range
    // throws, but the pointer is dereferenced unchecked, so the model must have a PBR material.
    const PbrMaterial& material(std::size_t model) { return *scene.models.at(model).pbr; }

    Scene scene;
};

// The expected values come from a fresh pbrScene(), and are compared with what the vertex array
// and the buffers report, first for the mesh with every optional attribute, then for the one with
// none.
TEST_F(PbrImportTest, OptionalAttributesAreUploadedOrLeftDisabled) {
    const MeshDescription full = pbrScene().meshes[0];
    Model& withAll = scene.models[0];
    struct Attribute {
        const char* name;
        PbrAttribute location;
        // A reference to the model's own member, not a copy, so the model must outlive the table.
        const std::optional<BO>& buffer;
        GLint components;
        std::vector<float> values;
    };
    // Works for vec2 and vec4 alike, as length() gives the component count: three texture
    // coordinates become 6 floats, three tangents 12.
    auto flat = [](const auto& vectors) {
        std::vector<float> out;
        for (const auto& v : vectors)
            for (int i = 0; i < v.length(); ++i) out.push_back(v[i]);
        return out;
    };
    const Attribute attributes[] = {
        {"tangent", tangentAttribute, withAll.tangents_vbo, 4, flat(full.tangents)},
        {"TEXCOORD_1", texCoord1Attribute, withAll.texCoords1_vbo, 2, flat(full.texCoords1)},
        {"COLOR_0", colourAttribute, withAll.colours_vbo, 4, flat(full.colours)},
    };
    for (const Attribute& a : attributes) {
        SCOPED_TRACE(a.name);
        // Fatal, because the checks below dereference the optional, which is undefined when it is
        // empty.
        ASSERT_TRUE(a.buffer.has_value());
        GLint enabled = 0, size = 0, buffer = 0;
        glGetVertexArrayIndexediv(withAll.vao.handler, a.location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexArrayIndexediv(withAll.vao.handler, a.location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexArrayIndexediv(withAll.vao.handler, a.location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        EXPECT_EQ(enabled, GL_TRUE);
        EXPECT_EQ(size, a.components);
        EXPECT_EQ(GLuint(buffer), a.buffer->handler);
        EXPECT_EQ(readBufferAs<float>(a.buffer->handler, 0, a.values.size()), a.values);
    }
    // The copy drawn second shares the buffers.
    EXPECT_EQ(scene.models[2].colours_vbo->handler, withAll.colours_vbo->handler);

    Model& bare = scene.models[1];
    // The or of the three is false only when every one of them is empty.
    EXPECT_FALSE(bare.tangents_vbo || bare.texCoords1_vbo || bare.colours_vbo);
    for (PbrAttribute location : {tangentAttribute, texCoord1Attribute, colourAttribute}) {
        // Starts at 1, so a query that fails to write its answer fails the check instead of
        // passing it.
        GLint enabled = 1;
        glGetVertexArrayIndexediv(bare.vao.handler, location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled, GL_FALSE) << location;
    }
    // Its draw gives the absent attributes their constants.
    for (PbrAttribute location : {tangentAttribute, texCoord1Attribute, colourAttribute})
        glVertexAttrib4f(location, 0.5f, 0.5f, 0.5f, 0.5f);
    // The current values were just set to 0.5, which is neither constant expected below, so
    // finding 0 or 1 afterwards proves that renderPbr set them itself.
    ShaderProgram program = flatKdProgram();
    PbrMaterialBuffer materials;
    bare.renderPbr(program, materials);
    const struct {
        PbrAttribute location;
        glm::vec4 value;
    } constants[] = {{tangentAttribute, glm::vec4(0.0f)}, {texCoord1Attribute, glm::vec4(0.0f)},
                     {colourAttribute, glm::vec4(1.0f)}};
    for (const auto& c : constants) {
        glm::vec4 current(-1.0f);
        // The current value of an attribute belongs to the context, not to the vertex array, so it
        // can still be read after the draw.
        glGetVertexAttribfv(c.location, GL_CURRENT_VERTEX_ATTRIB, &current[0]);
        EXPECT_EQ(current, c.value) << c.location;
    }
    glUseProgram(0);
}

// Follows each map from its image to its texture's internal format and unit, then to the sampler
// object kept beside the texture in the same slot.
TEST_F(PbrImportTest, ColourMapsAreSrgbAndDataMapsLinearEachWithItsSampler) {
    const PbrMaterial& m = material(0);
    const struct {
        const char* name;
        PbrTexture slot;
        GLint internalFormat;
    } formats[] = {{"baseColor", PbrTexture::BaseColor, GL_SRGB8_ALPHA8},
                   {"metallicRoughness", PbrTexture::MetallicRoughness, GL_RGB8},
                   {"occlusion", PbrTexture::Occlusion, GL_R8},
                   {"emissive", PbrTexture::Emissive, GL_SRGB8_ALPHA8}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        const GLuint texture = m.textures[std::size_t(f.slot)].texture.handler;
        EXPECT_EQ(textureLevelInt(texture, GL_TEXTURE_INTERNAL_FORMAT), f.internalFormat);
        EXPECT_EQ(textureLevelInt(texture, GL_TEXTURE_WIDTH), 2);
        EXPECT_EQ(m.textures[std::size_t(f.slot)].texture.getType(), pbrTextureUnit(f.slot));
    }
    // One image, two encodings: the linear copy is the Phong path's own.
    const GLuint baseColor = m.textures[std::size_t(PbrTexture::BaseColor)].texture.handler;
    const GLuint metallicRoughness = m.textures[std::size_t(PbrTexture::MetallicRoughness)].texture.handler;
    EXPECT_NE(baseColor, metallicRoughness);
    EXPECT_EQ(scene.models[0].texture_diffuse.handler, metallicRoughness);
    // The grey emissive map is spread over RGB with an opaque alpha.
    std::vector<unsigned char> texels(2 * 2 * 4);
    // The stored bytes come back without sRGB decoding, so grey 200 is expected as 200. The size
    // passed bounds the write to the 16 bytes of the vector.
    glGetTextureImage(m.textures[std::size_t(PbrTexture::Emissive)].texture.handler, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      GLsizei(texels.size()), texels.data());
    EXPECT_EQ(std::vector<unsigned char>(texels.begin(), texels.begin() + 4),
              (std::vector<unsigned char>{200, 200, 200, 255}));

    const GLuint clamped = m.textures[std::size_t(PbrTexture::BaseColor)].sampler.handler;
    EXPECT_EQ(samplerInt(clamped, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(samplerInt(clamped, GL_TEXTURE_WRAP_T), GL_MIRRORED_REPEAT);
    EXPECT_EQ(samplerInt(clamped, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(samplerInt(clamped, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST);
    // The occlusion map was given no sampler settings, so it shows the defaults.
    const GLuint defaults = m.textures[std::size_t(PbrTexture::Occlusion)].sampler.handler;
    EXPECT_EQ(samplerInt(defaults, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(samplerInt(defaults, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(samplerInt(defaults, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    // Equal sampler settings share one sampler object across materials.
    EXPECT_EQ(material(1).textures[0].sampler.handler, defaults);
}

TEST_F(PbrImportTest, TheBlockHoldsTheMaterialAndMarksTexturesThatDidNotDecode) {
    const PbrMaterialBlock& b = material(0).block;
    EXPECT_EQ(b.baseColorFactor, glm::vec4(0.5f, 0.25f, 1.0f, 0.75f));
    EXPECT_EQ(b.emissive, glm::vec3(4.0f, 2.0f, 0.5f));
    EXPECT_EQ(b.alphaCutoff, 0.375f);
    EXPECT_EQ(b.metallic, 0.125f);
    EXPECT_EQ(b.roughness, 0.625f);
    EXPECT_EQ(b.normalScale, 0.5f);
    EXPECT_EQ(b.occlusionStrength, 0.25f);
    EXPECT_EQ(b.alphaMode, 1);
    EXPECT_EQ(b.doubleSided, 1);
    // In each entry x is the texture coordinate set and y is 1 where a texture can be sampled.
    // Slot 1 asks for set 1; slot 2 is the normal map, whose image did not decode, so its y is 0
    // although the material names an image.
    const glm::ivec4 use[] = {{0, 1, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}};
    for (std::size_t i = 0; i < pbrTextureCount; ++i) EXPECT_EQ(b.textures[i].use, use[i]) << "slot " << i;
    EXPECT_EQ(b.textures[1].row0, glm::vec4(0.0f, 4.0f, 0.5f, 0.0f));
    EXPECT_EQ(b.textures[1].row1, glm::vec4(-2.0f, 0.0f, -0.25f, 0.0f));
    // Slot 0 was given no transform and gets the identity's first row.
    EXPECT_EQ(b.textures[0].row0, glm::vec4(1.0f, 0.0f, 0.0f, 0.0f));

    EXPECT_EQ(scene.models[0].shading, ShadingModel::Pbr);
    EXPECT_EQ(scene.models[0].pbr, scene.models[2].pbr); // one material, one block
    EXPECT_NE(scene.models[0].pbr, scene.models[1].pbr);
    for (std::size_t i = 0; i < pbrTextureCount; ++i) EXPECT_EQ(material(1).block.textures[i].use.y, 0);
}

// The block as a shader declares it: every offset GLSL gives a member is
// the one the C++ struct puts it at.
TEST_F(PbrImportTest, GlslPlacesEveryMemberWhereTheStructDoes) {
    const char* vertex = "#version 460 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    // The float after the vec3 matters: std140 starts emissive at 16 and lets alphaCutoff fill the
    // gap at 28. The scalars follow from 32 to 60, and the texture array starts at 64 with 48
    // bytes an element, so textures[4].row1 is at 64 + 192 + 16 = 272.
    const char* fragment = R"(#version 460 core
struct PbrTexture { vec4 row0; vec4 row1; ivec4 use; };
layout(std140, binding = 4) uniform PbrMaterial {
    vec4 baseColorFactor;
    vec3 emissive; float alphaCutoff;
    float metallic; float roughness; float normalScale; float occlusionStrength;
    int alphaMode; int doubleSided; int unused0; int unused1;
    PbrTexture textures[5];
};
out vec4 colour;
void main() {
    colour = baseColorFactor + vec4(emissive, alphaCutoff) + vec4(metallic, roughness, normalScale, occlusionStrength)
           + vec4(alphaMode + doubleSided + unused0 + unused1) + textures[4].row0 + textures[4].row1
           + vec4(textures[4].use);
}
)";
    ShaderProgram program;
    // The temporary that c_str() points into lives until the end of the full expression, so the
    // pointer stays valid throughout load.
    program.load(GL_VERTEX_SHADER, writeShaderSource("pbr_block.vert", vertex).c_str());
    program.load(GL_FRAGMENT_SHADER, writeShaderSource("pbr_block.frag", fragment).c_str());
    program.link();
    const struct {
        const char* name;
        std::size_t offset;
    } members[] = {
        {"baseColorFactor", offsetof(PbrMaterialBlock, baseColorFactor)},
        {"emissive", offsetof(PbrMaterialBlock, emissive)},
        {"alphaCutoff", offsetof(PbrMaterialBlock, alphaCutoff)},
        {"metallic", offsetof(PbrMaterialBlock, metallic)},
        {"roughness", offsetof(PbrMaterialBlock, roughness)},
        {"normalScale", offsetof(PbrMaterialBlock, normalScale)},
        {"occlusionStrength", offsetof(PbrMaterialBlock, occlusionStrength)},
        {"alphaMode", offsetof(PbrMaterialBlock, alphaMode)},
        {"doubleSided", offsetof(PbrMaterialBlock, doubleSided)},
        {"textures[0].row0", offsetof(PbrMaterialBlock, textures)},
        {"textures[4].row1", offsetof(PbrMaterialBlock, textures) + 4 * sizeof(PbrTextureBlock) + 16},
        {"textures[4].use", offsetof(PbrMaterialBlock, textures) + 4 * sizeof(PbrTextureBlock) + 32},
    };
    for (const auto& m : members) {
        SCOPED_TRACE(m.name);
        GLuint index = GL_INVALID_INDEX;
        glGetUniformIndices(program.handler, 1, &m.name, &index);
        // Stops this test before an invalid index reaches the offset query, which would raise a GL
        // error and leave the offset unwritten.
        ASSERT_NE(index, GL_INVALID_INDEX);
        GLint offset = -1;
        glGetActiveUniformsiv(program.handler, 1, &index, GL_UNIFORM_OFFSET, &offset);
        EXPECT_EQ(std::size_t(offset), m.offset);
    }
    const GLuint block = glGetUniformBlockIndex(program.handler, "PbrMaterial");
    GLint size = 0;
    glGetActiveUniformBlockiv(program.handler, block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    // The last member starts at 288 and takes 16 bytes, so both sides come to 304. A member added
    // at the end of one declaration alone is caught here, not by the offsets.
    EXPECT_EQ(size, GLint(sizeof(PbrMaterialBlock)));
}

TEST_F(PbrImportTest, TheBlockIsUploadedAndBoundOnlyWhenTheMaterialChanges) {
    PbrMaterialBuffer materials;
    GLint buffer = 0;
    // Constructing the material buffer is expected to have bound it already. Its name is read once
    // and used in every step, so the object must keep that name when its storage is replaced.
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, pbrMaterialBinding, &buffer);
    ASSERT_NE(buffer, 0);
    // Takes the block as raw bytes, so the comparison covers the unused members as well as the
    // named ones.
    auto blockBytes = [](const PbrMaterial& m) {
        const auto* first = reinterpret_cast<const std::uint8_t*>(&m.block);
        return std::vector<std::uint8_t>(first, first + sizeof(PbrMaterialBlock));
    };
    struct Step {
        const char* name;
        std::size_t model;
        bool resetFirst;
        std::size_t uploads;
    };
    // The steps build on each other, so their order counts. Model 2 shares model 0's material,
    // hence no upload on changing model; a reset makes even the material just used go up again.
    const Step steps[] = {{"first use", 0, false, 1},          {"the same material", 2, false, 0},
                          {"another material", 1, false, 1},   {"that one again", 1, false, 0},
                          {"after a reset", 1, true, 1},       {"back to the first", 0, false, 1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Done before the recorder exists, so that calls made by the reset itself are not counted
        // as the step's.
        if (s.resetFirst) materials.reset();
        GLRecorder rec;
        materials.use(scene.models[s.model].pbr);
        EXPECT_EQ(rec.count("glBufferData"), s.uploads);
        EXPECT_EQ(rec.count("glBindTextureUnit"), s.uploads * pbrTextureCount);
        EXPECT_EQ(rec.count("glBindSampler"), s.uploads * pbrTextureCount);
        // Checked in the steps without an upload too: skipping the work is right only if the
        // buffer and the units still hold this material.
        EXPECT_EQ(readBuffer(GLuint(buffer), 0, sizeof(PbrMaterialBlock)), blockBytes(material(s.model)));
        for (std::size_t i = 0; i < pbrTextureCount; ++i) {
            const PbrTextureBinding& binding = material(s.model).textures[i];
            const GLuint unit = pbrFirstTextureUnit + GLuint(i);
            GLint texture = 0, sampler = 0;
            glGetIntegeri_v(GL_TEXTURE_BINDING_2D, unit, &texture);
            glGetIntegeri_v(GL_SAMPLER_BINDING, unit, &sampler);
            EXPECT_EQ(GLuint(texture), binding.texture.handler) << "unit " << unit;
            EXPECT_EQ(GLuint(sampler), binding.sampler.handler) << "unit " << unit;
        }
    }
    // A sampler bound to a unit overrides the parameters of whichever texture is bound there next,
    // so the units are cleared of both.
    for (GLuint unit = pbrFirstTextureUnit; unit < pbrFirstTextureUnit + pbrTextureCount; ++unit) {
        Sampler::disable(unit);
        glBindTextureUnit(unit, 0);
    }
}

// OBJ materials are drawn by the Phong path, yet carry their PBR material
// for a switch of shading model; faces without a material get a grey one.
TEST_F(GLTest, PhongMaterialsAndFacesWithoutOneCarryAPbrMaterialToo) {
    SceneDescription d = pbrScene();
    for (MaterialDescription& m : d.materials) m.shading = ShadingModel::Phong;
    // Mesh 1 is drawn by model 1 alone, so that model becomes the one without a material, while
    // models 0 and 2 keep theirs.
    d.meshes[1].ranges = {MeshRange{0, 3, -1}};
    const Scene phong = buildScene(d, "phong");
    ASSERT_EQ(phong.models.size(), 3u);
    for (const Model& model : phong.models) {
        // Fatal, since the checks after the loop dereference these pointers.
        ASSERT_NE(model.pbr, nullptr);
        EXPECT_EQ(model.shading, ShadingModel::Phong);
    }
    const GLuint baseColor = phong.models[0].pbr->textures[std::size_t(PbrTexture::BaseColor)].texture.handler;
    // The sRGB copy is made even though these materials are shaded by the Phong path, so a switch
    // of model finds its base colour encoded as a PBR material's is.
    EXPECT_EQ(textureLevelInt(baseColor, GL_TEXTURE_INTERNAL_FORMAT), GL_SRGB8_ALPHA8);
    const PbrMaterialBlock& grey = phong.models[1].pbr->block;
    EXPECT_EQ(grey.baseColorFactor, glm::vec4(0.2f, 0.2f, 0.2f, 1.0f));
    EXPECT_EQ(grey.metallic, 0.0f);
    // The expected roughness is written to four decimals, hence the tolerance where the other
    // members are compared exactly.
    EXPECT_NEAR(grey.roughness, 0.2114f, 1e-4);
}

} // namespace
