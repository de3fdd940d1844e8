// The importer's upload: one shared mesh, a Model per material run with its
// material and textures, texture names found as other tools write them, and
// a real model drawn with the maps its materials name.

#include "Buffers.h"
#include "ObjMesh.h"
#include "Scene.h"
#include "Texture.h"

#include "GLTest.h"
#include "OffscreenTarget.h"
#include "TestPaths.h"
#include "TestPrograms.h"

#include <stb/stb_image_write.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

// Gtest builds a new fixture object for each test, so skin.png is written again before every body
// runs. Tests add their own files below the same folder.
class ImportTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // A 2 x 1 texture, red then green, named by the cube's "shiny" material.
        const unsigned char texels[] = {255, 0, 0, 0, 255, 0};
        // The last argument is the row stride in bytes: 2 texels of 3 channels make 6.
        stbi_write_png((textureDir / "skin.png").c_str(), 2, 1, 3, texels, 6);
    }
    // Ends in a slash, like the other folder arguments the tests give the importer.
    std::string textures() const { return textureDir.string() + "/"; }

    // Must stay above textureDir, which is a reference into it: members are initialised in the
    // order they are declared.
    const ScratchDir scratch{"deferred-import-test"};
    const fs::path& textureDir = scratch.path;
};

// The texels of level 0 of a texture, as RGB bytes.
std::vector<unsigned char> texels(const Texture& t, int count) {
    // `count` must be the texel count of the whole level, because glGetTextureImage reads all of
    // it. If the buffer is too small, GL raises an error and the zeros stay. The 2 x 1 texture
    // needs 2 * 3 = 6 bytes.
    std::vector<unsigned char> out(static_cast<std::size_t>(count) * 3);
    // Under the default alignment of 4, GL takes a 6-byte row to be 8 bytes long, which would put
    // gaps between the rows of a taller image.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureImage(t.handler, 0, GL_RGB, GL_UNSIGNED_BYTE, static_cast<GLsizei>(out.size()), out.data());
    // Pack alignment is state of the context, so it goes back to GL's default for later readbacks.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return out;
}

TEST_F(ImportTest, EveryRunBecomesAModelOverOneSharedMesh) {
    const std::string obj = fixturePath("obj/cube.obj");
    const std::string mtlDir = fixturePath("obj/");
    // A second, CPU-only parse of the same file serves as the reference for the ranges and for the
    // buffer contents read back below.
    const ObjMesh mesh = parseOBJ(obj.c_str(), mtlDir.c_str());
    Scene scene = loadOBJtoScene(obj.c_str(), mtlDir.c_str(), textures().c_str());

    ASSERT_EQ(scene.models.size(), 3u);
    ASSERT_EQ(scene.models.size(), mesh.ranges.size());
    // Each run has 12 indices of 4 bytes, so the runs start at 0, 12 * 4 = 48 and 24 * 4 = 96.
    const std::vector<std::uint64_t> offsets{0, 48, 96};
    for (std::size_t i = 0; i < scene.models.size(); ++i) {
        const Model& m = scene.models[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(m.first_index_byteOffset, offsets[i]) << "bytes, four per index";
        EXPECT_EQ(m.indices_count, mesh.ranges[i].indexCount);
        EXPECT_EQ(m.vao.handler, scene.models[0].vao.handler);
        EXPECT_EQ(m.vertex_vbo.handler, scene.models[0].vertex_vbo.handler);
        EXPECT_EQ(m.index_vbo.handler, scene.models[0].index_vbo.handler);
        // Compares addresses, not values: the root must point at the very elements of
        // scene.models. It would fail if the models moved in memory after they were attached.
        EXPECT_EQ(scene.root.getChildren().at(i), &m) << "children of the root, in file order";
    }
    EXPECT_EQ(scene.root.getChildren().size(), 3u) << "the prototype is gone";

    const Model& first = scene.models[0];
    // 24 vertices of 12 bytes, three floats each, make 288. The 36 indices checked below reuse
    // them.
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
    // 1000 / 0 has no finite value, so Ns 0 must give 1000, the same as a material without the
    // line.
    EXPECT_EQ(scene.models[1].material.p, 1000.0f) << "Ns 0";
    EXPECT_EQ(scene.models[2].material.p, 1000.0f) << "no Ns line";

    // Each slot holds a texture on its own unit; the named map is decoded,
    // the missing specular map and the absent ambient map are the fallback.
    EXPECT_EQ(shiny.texture_diffuse.getType(), 0u);
    EXPECT_EQ(shiny.texture_ambient.getType(), 1u);
    EXPECT_EQ(shiny.texture_specular.getType(), 2u);
    // Both texels lie in one row, so this fixes the order from left to right but would not notice
    // a vertical flip.
    EXPECT_EQ(texels(shiny.texture_diffuse, 2), (std::vector<unsigned char>{255, 0, 0, 0, 255, 0}));
    // The expected name comes from the loader's own cache. at() throws if the import made no such
    // entry, where operator[] would quietly add a zero.
    const GLuint fallback = static_cast<GLuint>(Texture::filename_handler.at(""));
    EXPECT_EQ(shiny.texture_ambient.handler, fallback);
    EXPECT_EQ(shiny.texture_specular.handler, fallback);
    // Asking for one texel works because the fallback is 1 x 1, a single white texel.
    EXPECT_EQ(texels(shiny.texture_specular, 1), (std::vector<unsigned char>{255, 255, 255}));
}

TEST_F(ImportTest, FacesWithoutAMaterialGetTheDefaultsAndTheFallbackOnUnitsZeroToTwo) {
    const std::string obj = fixturePath("obj/missing_mtl.obj");
    Scene scene = loadOBJtoScene(obj.c_str(), fixturePath("obj/").c_str(), textures().c_str());
    ASSERT_EQ(scene.models.size(), 1u);
    const Model& m = scene.models[0];
    // Compared with a default-constructed Material instead of literals, so a change of the
    // defaults needs no edit here.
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
    // The maps hold one entry per live GL name, and the entry goes with its last holder. Sizes are
    // compared before and after, not with zero, because objects made outside this test may still
    // be alive.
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
    // minModels is a lower bound, so an asset may gain material runs without failing here. A run
    // without indices does fail.
    for (const auto& asset : assets) {
        SCOPED_TRACE(asset.file);
        Scene scene = loadOBJtoScene(sourcePath(asset.file).c_str(), sourcePath("resources/models/").c_str(),
                                     sourcePath("resources/textures/").c_str());
        EXPECT_GE(scene.models.size(), asset.minModels);
        for (const Model& m : scene.models)
            EXPECT_GT(m.indices_count, 0u);
    }
}

// Reads exactly three bytes of `rgb`. The folders are created first because stbi_write_png cannot
// make them; the MTL and OBJ files written later also rely on the model folder existing by then.
void writeTexel(const fs::path& path, std::vector<unsigned char> rgb) {
    fs::create_directories(path.parent_path());
    stbi_write_png(path.c_str(), 1, 1, 3, rgb.data(), 3);
}

// One material per name form, one triangle per material, so Model i holds
// form i's texture; the model's folder and a shared one are searched.
TEST_F(ImportTest, TextureNamesAreFoundAsOtherToolsWriteThemAndKeyedByThePathFound) {
    const fs::path model = textureDir / "model", shared = textureDir / "shared";
    writeTexel(model / "red.png", {255, 0, 0});
    writeTexel(model / "green.png", {0, 255, 0});
    writeTexel(shared / "maps" / "blue.png", {0, 0, 255});
    // Each temporary stream is closed at the end of its statement, so the text is on disk before
    // the import reads it. The "windows" form can only match by its last part, green.png, while
    // "folder" keeps its subfolder with the backslash turned round.
    std::ofstream(model / "names.mtl") << "newmtl dot\nmap_Kd .\\red.png\n"
                                          "newmtl windows\nmap_Kd C:\\Users\\me\\green.png\n"
                                          "newmtl folder\nmap_Kd maps\\blue.png\n"
                                          "newmtl plain\nmap_Kd red.png\n"
                                          "newmtl missing\nmap_Kd nowhere.png\n";
    std::string obj = "mtllib names.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n";
    // Every usemtl is followed by a face of its own, which gives five runs over the same three
    // vertices, in the order of this list.
    for (const char* m : {"dot", "windows", "folder", "plain", "missing"}) obj += std::string("usemtl ") + m + "\nf 1 2 3\n";
    std::ofstream(model / "names.obj") << obj;

    const std::string modelDir = model.string() + "/", sharedDir = shared.string() + "/";
    // The model folder is also the MTL folder. blue.png exists only below the second search
    // folder, so finding it proves that the search goes on past the first.
    Scene scene = loadOBJtoScene((model / "names.obj").c_str(), modelDir.c_str(), std::vector<std::string>{modelDir, sharedDir});
    ASSERT_EQ(scene.models.size(), 5u);
    // Same order as the usemtl lines; "missing" ends on the white fallback.
    const std::vector<std::vector<unsigned char>> colours{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 0, 0}, {255, 255, 255}};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(texels(scene.models[i].texture_diffuse, 1), colours[i]);
    }
    EXPECT_EQ(scene.models[0].texture_diffuse.handler, scene.models[3].texture_diffuse.handler)
        << "\".\\red.png\" and \"red.png\" are one file, decoded once";
    EXPECT_EQ(Texture::filename_handler.count(modelDir + "red.png"), 1u);
    EXPECT_EQ(Texture::filename_handler.count(modelDir + "green.png"), 1u);
    // The key is the search folder plus the part that matched, with forward slashes, and not the
    // spelling in the MTL file: maps\blue.png is stored as maps/blue.png below the shared folder.
    EXPECT_EQ(Texture::filename_handler.count(sharedDir + "maps/blue.png"), 1u);
    EXPECT_EQ(scene.models[4].texture_diffuse.handler, static_cast<GLuint>(Texture::filename_handler.at("")));
}

// Places attribute 0 by "model" alone and shows the diffuse map's colour.
ShaderProgram diffuseMapProgram() {
    // Static, so the source is written on the first call only and later calls reuse its path.
    // Attributes 0 and 1 have to match what the importer's vertex array feeds.
    static const std::string vert = writeShaderSource("diffuse-map.vert", R"(#version 460 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texCoord;
uniform mat4 model;
out vec2 uv;
void main() { uv = texCoord; gl_Position = model * vec4(position, 1.0); }
)");
    // A sampler uniform starts at 0, which is the unit the importer gives the diffuse texture.
    static const std::string frag = writeShaderSource("diffuse-map.frag", R"(#version 460 core
uniform sampler2D tex_diffuse;
in vec2 uv;
out vec4 color;
void main() { color = vec4(texture(tex_diffuse, uv).rgb, 1.0); }
)");
    return makeProgram(vert.c_str(), frag.c_str());
}

// The spider of the shared test data names its maps ".\\SpiderTex.jpg" and
// so on, files that lie beside its MTL library. Drawn with its diffuse maps
// alone, it shows their colours, not the white of the fallback.
TEST_F(ImportTest, TheSpiderDrawsWithTheMapsItsMaterialsName) {
    // GTEST_SKIP returns from the test body, so nothing below runs without the files.
    if (!sharedTestdataAvailable()) GTEST_SKIP() << "no shared test data beside the checkout";
    const std::string dir = sharedTestdataPath("obj/assimp/test/models/OBJ/");
    const std::string obj = dir + "spider.obj";
    Scene scene = loadOBJtoScene(obj.c_str(), dir.c_str(), std::vector<std::string>{dir});
    ASSERT_FALSE(scene.models.empty());
    const GLuint fallback = static_cast<GLuint>(Texture::filename_handler.at(""));
    for (const Model& m : scene.models) EXPECT_NE(m.texture_diffuse.handler, fallback);

    // Seen along -z, fitted into the picture.
    const ObjMesh mesh = parseOBJ(obj.c_str(), dir.c_str());
    // The bounds start inside out, so the first point replaces both.
    glm::vec3 lo(1e30f), hi(-1e30f);
    for (const glm::vec3& p : mesh.positions) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    // The longest side becomes 1.8 of the 2 units that clip space spans. Depth counts too, because
    // no projection follows that would bring z into range. A box of 4 x 2 x 1 gets 0.45 and
    // becomes 1.8 x 0.9 x 0.45.
    const float scale = 1.8f / std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    scene.root.e_scale() = glm::vec3(scale);
    // The translation is applied after the scale, so the box centre is scaled as well. With x from
    // 1 to 5 and a scale of 0.45 the offset is -1.35, and the ends land on -0.9 and 0.9.
    scene.root.e_position() = -scale * (lo + hi) / 2.0f;

    OffscreenTarget target(160, 160, GL_RGBA8, TargetDepth::buffer);
    ShaderProgram program = diffuseMapProgram();
    // render() takes a material buffer, but this program declares no uniform block and never reads
    // it.
    UBO material(48, 1);
    scene.render(program, material);
    const Image image = target.picture();
    savePng(image, artefactPath("spider-textured.png"));

    std::size_t drawn = 0, white = 0;
    std::set<std::uint32_t> colours;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.at(x, y);
            // Pure black counts as background. A black texel of a map is skipped too, which can
            // only lower `drawn`.
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
            ++drawn;
            // Adds 1 or 0. It stands after the skip, so the white pixels are a subset of the drawn
            // ones.
            white += p[0] > 240 && p[1] > 240 && p[2] > 240;
            // Packs the colour as 0xRRGGBB, for example (255, 128, 0) as 0xFF8000; alpha is left
            // out.
            colours.insert(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
        }
    // rgba holds 4 bytes per pixel: 160 * 160 = 25600 pixels, so more than 2560 must be drawn. The
    // next check allows less than one drawn pixel in twenty to be white.
    EXPECT_GT(drawn, image.rgba.size() / 4 / 10) << "the spider fills a tenth of the picture";
    EXPECT_LT(white, drawn / 20) << "white where the maps should show";
    EXPECT_GT(colours.size(), 100u) << "the maps' texels, not a few flat colours";
}

} // namespace
