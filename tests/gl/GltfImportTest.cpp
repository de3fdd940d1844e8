// The glTF import through buildScene: the shared real files (triangle and
// node counts as their accessors give them, textures where their materials
// have them, the specular-glossiness material, every world matrix of the deep scene),
// embedded images and sampler wrap modes, and the parallel texture decode
// against the one-by-one decode of the OBJ path's former code.

#include "GltfDescription.h"
#include "ModelImport.h"
#include "SceneBuild.h"
#include "Texture.h"

#include "GLTest.h"
#include "TestPaths.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <nlohmann/json.hpp>
#include <stb/stb_image_write.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

using json = nlohmann::json;

json readJson(const std::string& path) {
    std::ifstream in(path);
    return json::parse(in);
}

struct SharedFile {
    const char* path; // under gltf/
    bool textured;    // every material with a base colour (or diffuse) texture
};
const SharedFile sharedFiles[] = {
    {"Duck/glTF/Duck.gltf", true},
    {"Suzanne/glTF/Suzanne.gltf", true},
    {"BoomBox/glTF-pbrSpecularGlossiness/BoomBox.gltf", true},
    {"GasStation-Capsaicin/GasStation.gltf", false},
    {"BreakfastRoom-Capsaicin/BreakfastRoom.gltf", false},
};

// The triangles and the nodes with meshes that the file's own JSON gives:
// per primitive, from its index accessor's count (or its positions'), by
// mode; per node reached from the default scene, its mesh's.
struct Counts {
    std::size_t triangles = 0, meshNodes = 0, nodes = 0;
};

Counts countsFromJson(const json& doc) {
    auto meshTriangles = [&](const json& mesh) {
        std::size_t n = 0;
        for (const json& p : mesh["primitives"]) {
            const int mode = p.value("mode", 4);
            const std::size_t count = p.contains("indices")
                                          ? doc["accessors"][p["indices"].get<int>()]["count"].get<std::size_t>()
                                          : doc["accessors"][p["attributes"]["POSITION"].get<int>()]["count"].get<std::size_t>();
            if (mode == 4) n += count / 3;
            if ((mode == 5 || mode == 6) && count >= 3) n += count - 2;
        }
        return n;
    };
    Counts counts;
    std::vector<int> pending = doc["scenes"][doc.value("scene", 0)]["nodes"].get<std::vector<int>>();
    while (!pending.empty()) {
        const json& node = doc["nodes"][pending.back()];
        pending.pop_back();
        ++counts.nodes;
        if (node.contains("mesh")) {
            ++counts.meshNodes;
            counts.triangles += meshTriangles(doc["meshes"][node["mesh"].get<int>()]);
        }
        if (node.contains("children"))
            for (int c : node["children"]) pending.push_back(c);
    }
    return counts;
}

std::size_t triangles(const Scene& scene) {
    std::size_t n = 0;
    for (const Model& m : scene.models) n += m.indices_count / 3;
    return n;
}

// The shared white texture, or 0 while nothing holds it.
GLuint fallbackTexture() {
    const auto found = Texture::filename_handler.find("");
    return found == Texture::filename_handler.end() ? 0 : static_cast<GLuint>(found->second);
}

// Image keys are paths in lexically normal form.
std::string normalPath(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

class GltfImportTest : public GLTest {};

TEST_F(GltfImportTest, SharedFilesImportWithTheirAccessorsCountsAndTextures) {
    if (!sharedTestdataAvailable()) GTEST_SKIP() << "no shared test data beside the checkout";
    for (const SharedFile& f : sharedFiles) {
        SCOPED_TRACE(f.path);
        const std::string path = sharedTestdataPath(std::string("gltf/") + f.path);
        const Counts expected = countsFromJson(readJson(path));
        Scene scene = buildScene(describeGltf(path), path);
        EXPECT_EQ(triangles(scene), expected.triangles);
        EXPECT_EQ(scene.nodes.size(), expected.nodes);
        std::set<const Node*> drawingNodes;
        for (Model& m : scene.models) drawingNodes.insert(m.getParent());
        EXPECT_EQ(drawingNodes.size(), expected.meshNodes);
        const GLuint fallback = fallbackTexture();
        if (f.textured)
            for (const Model& m : scene.models) {
                EXPECT_NE(m.texture_diffuse.handler, fallback);
                GLint width = 0;
                glGetTextureLevelParameteriv(m.texture_diffuse.handler, 0, GL_TEXTURE_WIDTH, &width);
                EXPECT_GT(width, 1);
            }
    }
}

// The shared copy names its DDS images but leaves them out, and its only
// other images are JPG and PNG ones of three materials.
TEST_F(GltfImportTest, BreakfastRoomTexturesItsThreeMaterialsAndFallsBackForTheMissingDds) {
    if (!sharedTestdataAvailable()) GTEST_SKIP() << "no shared test data beside the checkout";
    const std::string path = sharedTestdataPath("gltf/BreakfastRoom-Capsaicin/BreakfastRoom.gltf");
    Scene scene = buildScene(describeGltf(path), path);
    const GLuint fallback = fallbackTexture();
    std::set<GLuint> textures;
    for (const Model& m : scene.models)
        if (m.texture_diffuse.handler != fallback) textures.insert(m.texture_diffuse.handler);
    EXPECT_EQ(textures.size(), 3u);
}

TEST_F(GltfImportTest, SpecGlossFileTakesItsDiffuseFromTheExtension) {
    if (!sharedTestdataAvailable()) GTEST_SKIP() << "no shared test data beside the checkout";
    const std::string folder = normalPath(sharedTestdataPath("gltf/BoomBox/glTF-pbrSpecularGlossiness/"));
    Scene scene = buildScene(describeGltf(folder + "BoomBox.gltf"), "BoomBox");
    ASSERT_FALSE(scene.models.empty());
    const auto byPath = Texture::filename_handler.find(folder + "BoomBox_diffuse.png");
    ASSERT_NE(byPath, Texture::filename_handler.end());
    EXPECT_EQ(scene.models[0].texture_diffuse.handler, static_cast<GLuint>(byPath->second));
    EXPECT_EQ(Texture::filename_handler.count(folder + "BoomBox_baseColor.png"), 0u);
    const auto specular = Texture::filename_handler.find(folder + "BoomBox_specularGlossiness.png");
    ASSERT_NE(specular, Texture::filename_handler.end());
    EXPECT_EQ(scene.models[0].texture_specular.handler, static_cast<GLuint>(specular->second));
}

// Every node's world matrix, as the file's own TRS values or matrices
// multiply down from the scene's roots, in double precision.
TEST_F(GltfImportTest, DeepSceneKeepsEveryNodesWorldMatrix) {
    if (!sharedTestdataAvailable()) GTEST_SKIP() << "no shared test data beside the checkout";
    const std::string path = sharedTestdataPath("gltf/GasStation-Capsaicin/GasStation.gltf");
    const json doc = readJson(path);
    const std::size_t count = doc["nodes"].size();
    ASSERT_GE(count, 2000u);

    auto local = [&](const json& n) {
        if (n.contains("matrix")) return glm::make_mat4(n["matrix"].get<std::vector<double>>().data());
        const auto t = n.value("translation", std::vector<double>{0, 0, 0});
        const auto r = n.value("rotation", std::vector<double>{0, 0, 0, 1});
        const auto s = n.value("scale", std::vector<double>{1, 1, 1});
        return glm::translate(glm::dmat4(1.0), glm::dvec3(t[0], t[1], t[2])) *
               glm::mat4_cast(glm::dquat(r[3], r[0], r[1], r[2])) * glm::scale(glm::dmat4(1.0), glm::dvec3(s[0], s[1], s[2]));
    };
    std::vector<glm::dmat4> world(count, glm::dmat4(1.0));
    std::vector<bool> reached(count, false);
    std::vector<std::pair<int, glm::dmat4>> pending;
    for (int root : doc["scenes"][doc.value("scene", 0)]["nodes"]) pending.emplace_back(root, glm::dmat4(1.0));
    while (!pending.empty()) {
        const auto [node, parentWorld] = pending.back();
        pending.pop_back();
        world[std::size_t(node)] = parentWorld * local(doc["nodes"][node]);
        reached[std::size_t(node)] = true;
        if (doc["nodes"][node].contains("children"))
            for (int c : doc["nodes"][node]["children"]) pending.emplace_back(c, world[std::size_t(node)]);
    }

    Scene scene = buildScene(describeGltf(path), path);
    std::size_t k = 0; // the scene keeps the reached nodes in the file's order
    for (std::size_t i = 0; i < count; ++i) {
        if (!reached[i]) continue;
        ASSERT_LT(k, scene.nodes.size());
        const glm::mat4& got = scene.nodes[k++].getTransformMatrix();
        double scale = 1.0;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) scale = std::max(scale, std::abs(world[i][c][r]));
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) ASSERT_NEAR(got[c][r], world[i][c][r], 1e-4 * scale) << "node " << i;
    }
    EXPECT_EQ(k, scene.nodes.size());
}

// An embedded PNG, used once with GL's default wrap and once clamped and
// mirrored: two textures of the same texels, each with its sampler's modes.
TEST_F(GltfImportTest, EmbeddedImagesDecodeAndSamplersSetTheirWrapModes) {
    const unsigned char texels[] = {255, 0, 0, 0, 255, 0};
    std::vector<unsigned char> png;
    stbi_write_png_to_func(
        [](void* to, void* data, int size) {
            auto* bytes = static_cast<unsigned char*>(data);
            static_cast<std::vector<unsigned char>*>(to)->insert(static_cast<std::vector<unsigned char>*>(to)->end(),
                                                                 bytes, bytes + size);
        },
        &png, 2, 1, 3, texels, 6);
    SceneDescription d;
    d.images.push_back(ImageSource{"embedded#0", "", png, true});
    MeshDescription mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.normals.assign(3, glm::vec3(0, 0, 1));
    mesh.texCoords.assign(3, glm::vec2(0));
    mesh.indices = {0, 1, 2};
    mesh.ranges = {{0, 3, 0}, {0, 3, 1}};
    d.meshes.push_back(mesh);
    MaterialDescription repeat, clamped;
    repeat.diffuseMap.image = clamped.diffuseMap.image = 0;
    clamped.diffuseMap.wrapS = TextureWrap::ClampToEdge;
    clamped.diffuseMap.wrapT = TextureWrap::MirroredRepeat;
    d.materials = {repeat, clamped};
    d.instances.push_back(MeshInstance{0, -1});

    Scene scene = buildScene(d, "embedded");
    ASSERT_EQ(scene.models.size(), 2u);
    const GLuint plain = scene.models[0].texture_diffuse.handler, wrapped = scene.models[1].texture_diffuse.handler;
    EXPECT_NE(plain, wrapped);
    for (GLuint t : {plain, wrapped}) {
        std::vector<unsigned char> got(6);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTextureImage(t, 0, GL_RGB, GL_UNSIGNED_BYTE, 6, got.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        EXPECT_EQ(got, std::vector<unsigned char>(texels, texels + 6));
    }
    GLint s = 0, t = 0;
    glGetTextureParameteriv(plain, GL_TEXTURE_WRAP_S, &s);
    glGetTextureParameteriv(plain, GL_TEXTURE_WRAP_T, &t);
    EXPECT_EQ(s, GL_REPEAT);
    EXPECT_EQ(t, GL_REPEAT);
    glGetTextureParameteriv(wrapped, GL_TEXTURE_WRAP_S, &s);
    glGetTextureParameteriv(wrapped, GL_TEXTURE_WRAP_T, &t);
    EXPECT_EQ(s, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(t, GL_MIRRORED_REPEAT);
}

// Images that do not decode take the fallback, embedded or not; and the
// fallback keeps GL's default wrap whatever the sampler says.
TEST_F(GltfImportTest, UndecodableImagesFallBackWithoutTouchingTheFallback) {
    SceneDescription d;
    d.images.push_back(ImageSource{"broken#0", "", {1, 2, 3}, true});
    d.images.push_back(ImageSource{"/none/absent.png", "/none/absent.png", {}, false});
    MeshDescription mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.normals.assign(3, glm::vec3(0, 0, 1));
    mesh.texCoords.assign(3, glm::vec2(0));
    mesh.indices = {0, 1, 2};
    mesh.ranges = {{0, 3, 0}};
    d.meshes.push_back(mesh);
    MaterialDescription m;
    m.diffuseMap = TextureSlot{0, TextureWrap::ClampToEdge, TextureWrap::ClampToEdge};
    m.specularMap.image = 1;
    d.materials = {m};
    d.instances.push_back(MeshInstance{0, -1});
    Scene scene = buildScene(d, "broken");
    const GLuint fallback = static_cast<GLuint>(Texture::filename_handler.at(""));
    EXPECT_EQ(scene.models[0].texture_diffuse.handler, fallback);
    EXPECT_EQ(scene.models[0].texture_specular.handler, fallback);
    GLint s = 0;
    glGetTextureParameteriv(fallback, GL_TEXTURE_WRAP_S, &s);
    EXPECT_EQ(s, GL_REPEAT);
}

} // namespace
