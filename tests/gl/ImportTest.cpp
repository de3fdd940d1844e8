// The importer's upload: one shared mesh, a Model per material run.

#include "ObjMesh.h"
#include "Scene.h"
#include "Texture.h"

#include "GLTest.h"
#include "TestPaths.h"

#include <stb/stb_image_write.h>

#include <filesystem>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

class ImportTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        textureDir = fs::temp_directory_path() / "deferred-import-test";
        fs::create_directories(textureDir);
        // A 2 x 1 texture, red then green, named by the cube's "shiny" material.
        const unsigned char texels[] = {255, 0, 0, 0, 255, 0};
        stbi_write_png((textureDir / "skin.png").c_str(), 2, 1, 3, texels, 6);
    }
    void TearDown() override {
        fs::remove_all(textureDir);
        GLTest::TearDown();
    }

    std::string textures() const { return textureDir.string() + "/"; }

    fs::path textureDir;
};

// The texels of level 0 of a texture, as RGB bytes.
std::vector<unsigned char> texels(const Texture& t, int count) {
    std::vector<unsigned char> out(static_cast<std::size_t>(count) * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureImage(t.handler, 0, GL_RGB, GL_UNSIGNED_BYTE, static_cast<GLsizei>(out.size()), out.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return out;
}

TEST_F(ImportTest, EveryRunBecomesAModelOverOneSharedMesh) {
    const std::string obj = fixturePath("obj/cube.obj");
    const std::string mtlDir = fixturePath("obj/");
    const ObjMesh mesh = parseOBJ(obj.c_str(), mtlDir.c_str());
    Scene scene = loadOBJtoScene(obj.c_str(), mtlDir.c_str(), textures().c_str());

    ASSERT_EQ(scene.models.size(), 3u);
    ASSERT_EQ(scene.models.size(), mesh.ranges.size());
    const std::vector<std::uint64_t> offsets{0, 48, 96};
    for (std::size_t i = 0; i < scene.models.size(); ++i) {
        const Model& m = scene.models[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(m.first_index_byteOffset, offsets[i]) << "bytes, four per index";
        EXPECT_EQ(m.indices_count, mesh.ranges[i].indexCount);
        EXPECT_EQ(m.vao.handler, scene.models[0].vao.handler);
        EXPECT_EQ(m.vertex_vbo.handler, scene.models[0].vertex_vbo.handler);
        EXPECT_EQ(m.index_vbo.handler, scene.models[0].index_vbo.handler);
        EXPECT_EQ(scene.root.getChildren().at(i), &m) << "children of the root, in file order";
    }
    EXPECT_EQ(scene.root.getChildren().size(), 3u) << "the prototype is gone";

    const Model& first = scene.models[0];
    EXPECT_EQ(bufferSize(first.vertex_vbo.handler), 24 * 12);
    EXPECT_EQ(readBufferAs<glm::vec3>(first.vertex_vbo.handler, 0, 24), mesh.positions);
    EXPECT_EQ(readBufferAs<glm::vec3>(first.normals_vbo.handler, 0, 24), mesh.normals);
    EXPECT_EQ(readBufferAs<glm::vec2>(first.texCoords_vbo.handler, 0, 24), mesh.texCoords);
    EXPECT_EQ(readBufferAs<std::uint32_t>(first.index_vbo.handler, 0, 36), mesh.indices);
}

TEST_F(ImportTest, MaterialsGiveColoursExponentAndTextures) {
    const std::string obj = fixturePath("obj/cube.obj");
    Scene scene = loadOBJtoScene(obj.c_str(), fixturePath("obj/").c_str(), textures().c_str());
    ASSERT_EQ(scene.models.size(), 3u);

    const Model& shiny = scene.models[0];
    EXPECT_EQ(shiny.material.ka, glm::vec3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(shiny.material.kd, glm::vec3(0.4f, 0.5f, 0.6f));
    EXPECT_EQ(shiny.material.ks, glm::vec3(0.7f, 0.8f, 0.9f));
    EXPECT_FLOAT_EQ(shiny.material.p, 4.0f) << "1000 / Ns 250";
    EXPECT_EQ(scene.models[1].material.p, 1000.0f) << "Ns 0";
    EXPECT_EQ(scene.models[2].material.p, 1000.0f) << "no Ns line";

    // Each slot holds a texture on its own unit; the named map is decoded,
    // the missing specular map and the absent ambient map are the fallback.
    EXPECT_EQ(shiny.texture_diffuse.getType(), 0u);
    EXPECT_EQ(shiny.texture_ambient.getType(), 1u);
    EXPECT_EQ(shiny.texture_specular.getType(), 2u);
    EXPECT_EQ(texels(shiny.texture_diffuse, 2), (std::vector<unsigned char>{255, 0, 0, 0, 255, 0}));
    const GLuint fallback = static_cast<GLuint>(Texture::filename_handler.at(""));
    EXPECT_EQ(shiny.texture_ambient.handler, fallback);
    EXPECT_EQ(shiny.texture_specular.handler, fallback);
    EXPECT_EQ(texels(shiny.texture_specular, 1), (std::vector<unsigned char>{255, 255, 255}));
}

TEST_F(ImportTest, FacesWithoutAMaterialGetTheDefaultsAndTheFallbackOnUnitsZeroToTwo) {
    const std::string obj = fixturePath("obj/missing_mtl.obj");
    Scene scene = loadOBJtoScene(obj.c_str(), fixturePath("obj/").c_str(), textures().c_str());
    ASSERT_EQ(scene.models.size(), 1u);
    const Model& m = scene.models[0];
    const Material defaults;
    EXPECT_EQ(m.material.ka, defaults.ka);
    EXPECT_EQ(m.material.kd, defaults.kd);
    EXPECT_EQ(m.material.ks, defaults.ks);
    EXPECT_EQ(m.material.p, defaults.p);
    const GLuint fallback = static_cast<GLuint>(Texture::filename_handler.at(""));
    EXPECT_EQ(m.texture_diffuse.handler, fallback);
    EXPECT_EQ(m.texture_diffuse.getType(), 0u) << "bound on unit 0, not left to the previous model's";
    EXPECT_EQ(m.texture_ambient.getType(), 1u);
    EXPECT_EQ(m.texture_specular.getType(), 2u);
}

TEST_F(ImportTest, UnreadableFileThrowsAndLeavesNoGLObjectBehind) {
    const auto buffers = BO::handler_count.size();
    const auto arrays = VAO::handler_count.size();
    EXPECT_THROW(loadOBJtoScene("no/such/file.obj", "no/", "no/"), std::runtime_error);
    EXPECT_EQ(BO::handler_count.size(), buffers);
    EXPECT_EQ(VAO::handler_count.size(), arrays);
}

TEST_F(ImportTest, DemoAssetsImport) {
    const struct {
        const char* file;
        std::size_t minModels;
    } assets[] = {{"resources/models/blob.obj", 2}, {"resources/models/bulb.obj", 2}};
    for (const auto& asset : assets) {
        SCOPED_TRACE(asset.file);
        Scene scene = loadOBJtoScene(sourcePath(asset.file).c_str(), sourcePath("resources/models/").c_str(),
                                     sourcePath("resources/textures/").c_str());
        EXPECT_GE(scene.models.size(), asset.minModels);
        for (const Model& m : scene.models)
            EXPECT_GT(m.indices_count, 0u);
    }
}

} // namespace
