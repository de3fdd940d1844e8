// What the import holds for the Khronos sample models of physically based
// materials (shared/testdata/gltf/khronos): each model's row of material
// inputs and vertex attributes, and generated tangents against the ones a
// file supplies.

#include "GltfDescription.h"

#include "TestPaths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;

// Checks the scene description that describeGltf builds from Khronos sample files against values
// written out here or read from the same file's JSON. One test walks a table that pairs a model
// name with a check; each check receives the import and the raw JSON, because materials are looked
// up by name in the JSON and then by index in the import. The other test imports one model twice,
// with and without its tangents, and compares the two results vertex by vertex. The shared fixture
// skips both when the test data is absent.
std::string modelPath(const std::string& model) {
    return sharedTestdataPath("gltf/khronos/" + model + "/glTF/" + model + ".gltf");
}

// A file that can't be opened or parsed makes json::parse throw, which ends the running test as a
// failure.
json readJson(const std::string& path) {
    std::ifstream in(path);
    return json::parse(in);
}

// The index of the material the file names `name`.
std::size_t materialNamed(const json& doc, const std::string& name) {
    // The index is used directly on the imported materials, so the import has to keep the file's
    // order. If a name occurs twice, the first one wins.
    for (std::size_t i = 0; i < doc["materials"].size(); ++i)
        if (doc["materials"][i].value("name", "") == name) return i;
    // ADD_FAILURE doesn't stop the check: the caller carries on with material 0, so further
    // mismatches after this message may only follow from the missing name.
    ADD_FAILURE() << "no material " << name;
    return 0;
}

// The tolerance is absolute and applied per component, which leaves room for float rounding in the
// sines and cosines below.
void expectNear(glm::vec3 actual, glm::vec3 expected, const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5) << what << "[" << i << "]";
}

struct ModelRow {
    const char* model;
    std::function<void(const SceneDescription&, const json&)> check;
};

const ModelRow rows[] = {
    {"TextureTransformTest",
     [](const SceneDescription& d, const json& doc) {
         // row0 gives the new u and row1 the new v; the third component of each is the offset.
         auto transform = [&](const char* name) { return d.materials[materialNamed(doc, name)].pbr.baseColorMap.transform; };
         expectNear(transform("Offset U").row0, {1, 0, 0.5f}, "offset U, row 0");
         expectNear(transform("Offset V").row1, {0, 1, 0.5f}, "offset V, row 1");
         // This is pi/8, or 22.5 degrees, so the rows below hold about 0.924 and 0.383.
         const float r = 0.39269908169872414f;
         // The sine is positive in row 0 and negative in row 1; a rotation the other way round
         // would swap the signs and fail here.
         expectNear(transform("Rotation").row0, {std::cos(r), std::sin(r), 0}, "rotation, row 0");
         expectNear(transform("Rotation").row1, {-std::sin(r), std::cos(r), 0}, "rotation, row 1");
         expectNear(transform("Scale").row0, {1.5f, 0, 0}, "scale, row 0");
         // Scale multiplies the rotated part but not the offset: 1.5 * cos(0.3) is about 1.433,
         // while -0.2 stays as it is.
         expectNear(transform("All").row0, {1.5f * std::cos(0.3f), 1.5f * std::sin(0.3f), -0.2f}, "all, row 0");
         expectNear(transform("All").row1, {-1.5f * std::sin(0.3f), 1.5f * std::cos(0.3f), -0.1f}, "all, row 1");
         expectNear(transform("Correct").row0, {1, 0, 0}, "no transform");
         const SamplerDescription& s = d.materials[materialNamed(doc, "Offset U")].pbr.baseColorMap.sampler;
         EXPECT_EQ(s.wrapS, TextureWrap::ClampToEdge);
         EXPECT_EQ(s.minFilter, TextureFilter::Linear);
     }},
    {"EmissiveStrengthTest",
     [](const SceneDescription& d, const json& doc) {
         const struct {
             const char* name;
             float strength;
         } cubes[] = {{"Emit1", 1}, {"Emit2", 2}, {"Emit4", 4}, {"Emit8", 8}, {"Emit16", 16}};
         // The strength is expected already multiplied into the emissive colour and not clamped to
         // 1: Emit4 gives (0.4, 2.0, 3.6).
         for (const auto& cube : cubes)
             expectNear(d.materials[materialNamed(doc, cube.name)].pbr.emissive, cube.strength * glm::vec3(0.1f, 0.5f, 0.9f),
                        cube.name);
         expectNear(d.materials[materialNamed(doc, "FlatBackdrop")].pbr.emissive, glm::vec3(0.0f), "backdrop");
     }},
    {"BoxVertexColors",
     [](const SceneDescription& d, const json&) {
         // A failed ASSERT inside a check returns from that lambda only, so the table's later
         // models still run.
         ASSERT_EQ(d.meshes.size(), 1u);
         const MeshDescription& mesh = d.meshes[0];
         ASSERT_EQ(mesh.colours.size(), mesh.positions.size());
         std::size_t white = 0;
         for (const glm::vec4& c : mesh.colours) {
             EXPECT_EQ(c.a, 1.0f); // an RGB accessor
             white += c == glm::vec4(1.0f) ? 1 : 0;
         }
         // At least one vertex must differ from white, so colours merely filled in with a default
         // of white would fail.
         EXPECT_LT(white, mesh.colours.size());
     }},
    {"MultiUVTest",
     [](const SceneDescription& d, const json&) {
         ASSERT_EQ(d.meshes.size(), 1u);
         EXPECT_EQ(d.meshes[0].texCoords1.size(), d.meshes[0].positions.size());
         EXPECT_EQ(d.meshes[0].tangents.size(), d.meshes[0].positions.size()); // the file's
         // Catches a second set that is just a copy of the first, which the size comparison above
         // would let through.
         EXPECT_NE(d.meshes[0].texCoords1, d.meshes[0].texCoords);
         const PbrMaterialDescription& m = d.materials.at(0).pbr;
         EXPECT_EQ(m.baseColorMap.texCoord, 0);
         EXPECT_EQ(m.emissiveMap.texCoord, 1);
         EXPECT_GE(m.emissiveMap.image, 0);
         EXPECT_EQ(m.emissive, glm::vec3(1.0f));
     }},
    {"TextureSettingsTest",
     [](const SceneDescription& d, const json& doc) {
         // The last letter of a name is the axis that has the named wrap mode. The other axis
         // repeats, except in the two Repeat rows, where it clamps; RepeatT and ClampS therefore
         // expect the same pair.
         const struct {
             const char* name;
             TextureWrap s, t;
         } wraps[] = {{"TextureMirrorMaterialT", TextureWrap::Repeat, TextureWrap::MirroredRepeat},
                      {"TextureMirrorMaterialS", TextureWrap::MirroredRepeat, TextureWrap::Repeat},
                      {"TextureRepeatMaterialT", TextureWrap::ClampToEdge, TextureWrap::Repeat},
                      {"TextureRepeatMaterialS", TextureWrap::Repeat, TextureWrap::ClampToEdge},
                      {"TextureClampMaterialT", TextureWrap::Repeat, TextureWrap::ClampToEdge},
                      {"TextureClampMaterialS", TextureWrap::ClampToEdge, TextureWrap::Repeat}};
         for (const auto& w : wraps) {
             SCOPED_TRACE(w.name);
             const SamplerDescription& s = d.materials[materialNamed(doc, w.name)].pbr.baseColorMap.sampler;
             EXPECT_EQ(s.wrapS, w.s);
             EXPECT_EQ(s.wrapT, w.t);
             EXPECT_EQ(s.magFilter, TextureFilter::Linear);
             EXPECT_EQ(s.minFilter, TextureFilter::NearestMipmapLinear);
         }
         EXPECT_TRUE(d.materials[materialNamed(doc, "DoubleSidedMaterial")].pbr.doubleSided);
         EXPECT_FALSE(d.materials[materialNamed(doc, "SingleSidedMaterial")].pbr.doubleSided);
     }},
    {"TextureCoordinateTest",
     [](const SceneDescription& d, const json& doc) {
         const PbrMaterialDescription& topRight = d.materials[materialNamed(doc, "TopRightMat")].pbr;
         EXPECT_NEAR(topRight.baseColorFactor.r, 0.8f, 1e-6);
         EXPECT_NEAR(topRight.baseColorFactor.g, 0.08f, 1e-6);
         EXPECT_GE(topRight.baseColorMap.image, 0);
         EXPECT_EQ(topRight.metallic, 0.0f);
         EXPECT_TRUE(topRight.doubleSided);
     }},
    {"NormalTangentTest",
     [](const SceneDescription& d, const json&) {
         const PbrMaterialDescription& m = d.materials.at(0).pbr;
         EXPECT_GE(m.normalMap.image, 0);
         EXPECT_GE(m.occlusionMap.image, 0);
         // Occlusion and metallic-roughness share one texture here, so both maps must hold the
         // same image index.
         EXPECT_EQ(m.occlusionMap.image, m.metallicRoughnessMap.image);
         ASSERT_EQ(d.meshes.size(), 1u);
         const MeshDescription& mesh = d.meshes[0];
         // Generated: the file has none.
         ASSERT_EQ(mesh.tangents.size(), mesh.positions.size());
         // The ASSERTs stop at the first bad vertex, whose index is printed, instead of reporting
         // thousands.
         for (std::size_t v = 0; v < mesh.tangents.size(); ++v) {
             const glm::vec4& t = mesh.tangents[v];
             ASSERT_NEAR(glm::length(glm::vec3(t)), 1.0f, 1e-4) << v;
             ASSERT_NEAR(glm::dot(glm::vec3(t), mesh.normals[v]), 0.0f, 1e-3) << v;
             // w holds only the handedness sign, so it is compared exactly, unlike the length and
             // the dot product.
             ASSERT_EQ(std::abs(t.w), 1.0f) << v;
         }
     }},
};

class KhronosMaterialsTest : public ::testing::Test {
protected:
    // GTEST_SKIP in SetUp keeps the test body from running, so no path is opened without the data.
    void SetUp() override {
        if (!sharedTestdataAvailable()) GTEST_SKIP() << "no shared test data beside the checkout";
    }
};

TEST_F(KhronosMaterialsTest, EachSampleModelsMaterialsAndAttributes) {
    for (const ModelRow& row : rows) {
        SCOPED_TRACE(row.model);
        const std::string path = modelPath(row.model);
        const SceneDescription d = describeGltf(path);
        const json doc = readJson(path);
        // A file with no "materials" key is expected to import with exactly one material, 0 + 1; a
        // file that lists three gives 3 + 0. Failing here ends the whole test, later models
        // included, since the checks index materials by the file's numbering.
        ASSERT_EQ(d.materials.size(), doc.value("materials", json::array()).size() + (doc.contains("materials") ? 0 : 1));
        for (const MaterialDescription& m : d.materials) EXPECT_EQ(m.shading, ShadingModel::Pbr);
        row.check(d, doc);
    }
}

// NormalTangentMirrorTest's tangents came from its authoring tool; with
// them taken out, the import generates its own for the same vertices, which
// must point the same way with the same handedness, mirrored tiles included.
TEST_F(KhronosMaterialsTest, GeneratedTangentsMatchTheMirrorTestsOwn) {
    const std::string path = modelPath("NormalTangentMirrorTest");
    const SceneDescription given = describeGltf(path);
    json doc = readJson(path);
    for (json& mesh : doc["meshes"])
        for (json& primitive : mesh["primitives"]) primitive["attributes"].erase("TANGENT");
    const std::string text = doc.dump();
    // The folder keeps its trailing slash. The edited text is passed from memory, so the folder is
    // handed over separately.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    const SceneDescription generated =
        describeGltf(std::vector<unsigned char>(text.begin(), text.end()), "mirror.gltf", folder);

    ASSERT_EQ(given.meshes.size(), generated.meshes.size());
    std::size_t vertices = 0, agreeing = 0, leftHanded = 0;
    for (std::size_t m = 0; m < given.meshes.size(); ++m) {
        const MeshDescription& a = given.meshes[m];
        const MeshDescription& b = generated.meshes[m];
        ASSERT_EQ(a.tangents.size(), a.positions.size());
        // The generated mesh may have more vertices than the given one. The loop compares by index
        // over the given count, so it relies on the original vertices keeping their places, with
        // extra ones after them.
        ASSERT_GE(b.tangents.size(), a.positions.size());
        for (std::size_t v = 0; v < a.positions.size(); ++v) {
            ++vertices;
            leftHanded += a.tangents[v].w < 0.0f ? 1 : 0;
            // For unit vectors, 0.95 allows about 18 degrees between the two tangents.
            const bool sameWay = glm::dot(glm::vec3(a.tangents[v]), glm::vec3(b.tangents[v])) > 0.95f;
            agreeing += sameWay && a.tangents[v].w == b.tangents[v].w ? 1 : 0;
        }
    }
    // Without a left-handed tangent the handedness comparison would prove little. This also
    // ensures that some vertices were counted, so the equality below can't pass as 0 == 0.
    EXPECT_GT(leftHanded, 0u) << "the mirror test has mirrored tiles";
    EXPECT_EQ(agreeing, vertices);
}

} // namespace
