// The glTF front end on small glTF and GLB files written by the tests: every
// accessor type and width, sparse and normalised accessors, primitive modes,
// nodes, materials, images, and the broken and hostile files of
// docs/reliability.md's table of bad input.

#include "GltfDescription.h"

#include "TestPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using json = nlohmann::json;
using ::testing::HasSubstr;

// Copies the values' raw bytes in the host's order, then fills with zeros to a multiple of four,
// so whatever is appended next starts aligned. Three one-byte indices take four bytes of the
// buffer.
template <typename T> void append(std::vector<unsigned char>& to, const std::vector<T>& values) {
    const std::size_t at = to.size();
    to.resize(at + values.size() * sizeof(T));
    std::memcpy(to.data() + at, values.data(), values.size() * sizeof(T));
    while (to.size() % 4 != 0) to.push_back(0);
}

// Each group of three bytes becomes four digits of six bits, and '=' stands in where the last
// group runs short. Seven bytes make groups of 3, 3 and 1, so twelve characters ending in "==".
std::string base64(const std::vector<unsigned char>& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The two checks keep the last group from reading past the end; a byte that is not there
        // counts as zero in the 24-bit value.
        const unsigned v = unsigned(bytes[i]) << 16 | (i + 1 < bytes.size() ? unsigned(bytes[i + 1]) << 8 : 0u) |
                           (i + 2 < bytes.size() ? unsigned(bytes[i + 2]) : 0u);
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[v & 63] : '=';
    }
    return out;
}

// A glTF document with one buffer, built up accessor by accessor, written
// as .gltf (buffer as a data URI or a .bin beside it) or as .glb.
struct GltfFile {
    // Accessors and buffer views start as empty arrays so that their sizes can serve as the next
    // index. The buffer itself is left out until the file is written, because its length and URI
    // depend on the form chosen.
    json doc = {{"asset", {{"version", "2.0"}}}, {"accessors", json::array()}, {"bufferViews", json::array()}};
    // Holds the bytes behind all buffer views, one after another. Its size stays a multiple of
    // four because append() pads after each addition.
    std::vector<unsigned char> bin;

    // Values as `T`, viewed as `count` elements of `type`; returns the accessor.
    template <typename T>
    int accessor(const std::vector<T>& values, int componentType, const char* type, std::size_t count,
                 bool normalised = false, int stride = 0) {
        // The offset is taken before the values are appended, so it is where they will start. The
        // length is that of the values alone, without the padding append() adds, which keeps the
        // view exact: 7 bytes stay 7 although the buffer grows by 8.
        json view = {{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", values.size() * sizeof(T)}};
        // A stride of 0 means tightly packed, which glTF expresses by leaving the property out.
        if (stride != 0) view["byteStride"] = stride;
        append(bin, values);
        doc["bufferViews"].push_back(view);
        // Each call adds exactly one view and one accessor, so accessor n reads view n until a
        // test edits the document. The count is the caller's word and is not checked against the
        // values; with a stride the values must include the gaps between elements.
        json a = {{"bufferView", doc["bufferViews"].size() - 1}, {"componentType", componentType}, {"count", count},
                  {"type", type}};
        if (normalised) a["normalized"] = true;
        doc["accessors"].push_back(a);
        return int(doc["accessors"].size() - 1);
    }
    // Three floats make an element, so 9 floats give a count of 3. Normals have the same layout
    // and are added through this too.
    int positions(const std::vector<float>& xyz) { return accessor(xyz, 5126, "VEC3", xyz.size() / 3); }

    // One mesh of one primitive drawn by one node of the default scene.
    void primitive(json attributes, int indices = -1, int mode = 4) {
        json p = {{"attributes", attributes}, {"mode", mode}};
        // With no index accessor the property is left out, and the primitive draws its vertices in
        // order.
        if (indices >= 0) p["indices"] = indices;
        // Meshes, nodes and scenes are replaced outright here, not added to. A test that wants its
        // own nodes, materials or further primitives has to edit the document after this call.
        doc["meshes"] = json::array({{{"primitives", json::array({p})}}});
        doc["nodes"] = json::array({{{"mesh", 0}}});
        doc["scenes"] = json::array({{{"nodes", {0}}}});
        doc["scene"] = 0;
    }

    // Works on a copy, so the document never gains a buffer of its own and the same file can be
    // written in several forms, as the embedded image test does.
    json withBuffer(const json& buffer) const {
        json out = doc;
        out["buffers"] = json::array({buffer});
        return out;
    }
    std::string dataUriText() const {
        return withBuffer({{"byteLength", bin.size()}, {"uri", "data:application/octet-stream;base64," + base64(bin)}})
            .dump();
    }
    // Lays out a 12-byte header, then the JSON chunk and the binary chunk, each behind 8 bytes of
    // length and type. The chunk lengths must be multiples of four: the text is filled up with
    // spaces, which JSON ignores, and the binary part is padded already.
    std::vector<unsigned char> glb() const {
        // The buffer gets no URI, which is how glTF says that its bytes are in the binary chunk.
        std::string text = withBuffer({{"byteLength", bin.size()}}).dump();
        while (text.size() % 4 != 0) text += ' ';
        std::vector<unsigned char> out;
        // A word is four bytes, so append() adds no padding as long as the output is aligned
        // before it. That is why the text has to be filled up before it goes in; otherwise stray
        // zeros would follow the next word.
        auto word = [&out](std::uint32_t v) { append(out, std::vector<std::uint32_t>{v}); };
        word(0x46546C67);
        word(2);
        // The total counts the header and both chunk headers too. For the triangle's 36 bytes of
        // positions it is 64 plus the length of the padded text.
        word(std::uint32_t(12 + 8 + text.size() + 8 + bin.size()));
        word(std::uint32_t(text.size()));
        word(0x4E4F534A);
        out.insert(out.end(), text.begin(), text.end());
        word(std::uint32_t(bin.size()));
        word(0x004E4942);
        out.insert(out.end(), bin.begin(), bin.end());
        return out;
    }
};

std::vector<unsigned char> bytesOf(const std::string& text) { return std::vector<unsigned char>(text.begin(), text.end()); }

// Imports the form with the buffer inline, so nothing has to be on disk. The name given here is
// what the expected warnings and errors begin with, and the folder is what relative image paths
// are put under.
SceneDescription describe(const GltfFile& file) { return describeGltf(bytesOf(file.dataUriText()), "t.gltf", "/none/"); }

// Counter-clockwise seen from +z: (1, 0, 0) x (0, 1, 0) gives the face normal (0, 0, 1). It takes
// 36 bytes as floats, a size the broken files below count on.
const std::vector<float> triangleXyz = {0, 0, 0, 1, 0, 0, 0, 1, 0};

// ---- accessors

struct AccessorCase {
    const char* name;
    std::function<int(GltfFile&)> texCoords; // the TEXCOORD_0 accessor
    // One pair for each of the triangle's three vertices, in the file's order.
    std::vector<glm::vec2> expected;
};

TEST(GltfDescriptionTest, TextureCoordinatesOfEveryWidthAndNormalisation) {
    // Normalised unsigned values are divided by their type's maximum, so 51 / 255 and 13107 /
    // 65535 both give 0.2. Signed ones are divided by 127 or 32767, which would take -128 just
    // below -1 without the clamp. The 9s fill the gaps of a 4-byte stride and show up in the
    // result if the stride is ignored. The last element needs no gap after it: 2 x 4 + 2 = 10
    // bytes are enough for three.
    const std::vector<AccessorCase> cases = {
        {"float", [](GltfFile& f) { return f.accessor(std::vector<float>{0, 0, 1, 0.5f, 0.25f, 1}, 5126, "VEC2", 3); },
         {{0, 0}, {1, 0.5f}, {0.25f, 1}}},
        {"normalised unsigned byte",
         [](GltfFile& f) { return f.accessor(std::vector<std::uint8_t>{0, 0, 9, 9, 255, 51, 9, 9, 0, 255}, 5121, "VEC2", 3, true, 4); },
         {{0, 0}, {1, 0.2f}, {0, 1}}},
        {"normalised unsigned short",
         [](GltfFile& f) { return f.accessor(std::vector<std::uint16_t>{0, 65535, 65535, 0, 13107, 0}, 5123, "VEC2", 3, true); },
         {{0, 1}, {1, 0}, {0.2f, 0}}},
        {"normalised signed byte clamps -128",
         [](GltfFile& f) { return f.accessor(std::vector<std::int8_t>{-128, 127, -127, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 5120, "VEC2", 3, true, 4); },
         {{-1, 1}, {0, 0}, {0, 0}}},
        {"normalised signed short",
         [](GltfFile& f) { return f.accessor(std::vector<std::int16_t>{32767, -32767, 0, 0, 0, 0}, 5122, "VEC2", 3, true); },
         {{1, -1}, {0, 0}, {0, 0}}},
        {"plain unsigned byte",
         [](GltfFile& f) { return f.accessor(std::vector<std::uint8_t>{2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 5121, "VEC2", 3, false, 4); },
         {{2, 3}, {0, 0}, {0, 0}}},
    };
    for (const AccessorCase& c : cases) {
        SCOPED_TRACE(c.name);
        GltfFile file;
        const int p = file.positions(triangleXyz);
        const int t = c.texCoords(file);
        // The accessor numbers are taken first and then named as attributes, so each case is free
        // to add its data in any layout.
        file.primitive({{"POSITION", p}, {"TEXCOORD_0", t}});
        const SceneDescription d = describe(file);
        ASSERT_EQ(d.meshes.size(), 1u);
        ASSERT_EQ(d.meshes[0].texCoords.size(), 3u);
        // The coordinates are read by vertex and not through the indices, so this also expects the
        // three vertices to stay in the file's order. The tolerance covers the rounding of the
        // division.
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(d.meshes[0].texCoords[i].x, c.expected[i].x, 1e-6) << i;
            EXPECT_NEAR(d.meshes[0].texCoords[i].y, c.expected[i].y, 1e-6) << i;
        }
    }
}

TEST(GltfDescriptionTest, IndicesOfEveryWidthInJsonAndGlb) {
    struct Case {
        const char* name;
        std::function<int(GltfFile&)> indices;
    };
    // The indices run backwards, so a result that ignored them and drew 0, 1, 2 would not pass.
    // The component type passed must match the vector's element type, since nothing else ties the
    // two together.
    const std::vector<Case> cases = {
        {"unsigned byte", [](GltfFile& f) { return f.accessor(std::vector<std::uint8_t>{2, 1, 0}, 5121, "SCALAR", 3); }},
        {"unsigned short", [](GltfFile& f) { return f.accessor(std::vector<std::uint16_t>{2, 1, 0}, 5123, "SCALAR", 3); }},
        {"unsigned int", [](GltfFile& f) { return f.accessor(std::vector<std::uint32_t>{2, 1, 0}, 5125, "SCALAR", 3); }},
    };
    for (const Case& c : cases)
        for (bool glb : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (glb ? " GLB" : " JSON"));
            GltfFile file;
            const int p = file.positions(triangleXyz);
            // Normals are supplied so that the importer has none to make and the indices come out
            // as they went in. The language does not fix whether the normals or the indices are
            // appended first; either order works, because each call returns its own accessor
            // number.
            file.primitive({{"POSITION", p}, {"NORMAL", file.positions({0, 0, 1, 0, 0, 1, 0, 0, 1})}}, c.indices(file));
            const SceneDescription d =
                glb ? describeGltf(file.glb(), "t.glb", "/none/") : describe(file);
            ASSERT_EQ(d.meshes.size(), 1u);
            EXPECT_EQ(d.meshes[0].indices, (std::vector<std::uint32_t>{2, 1, 0}));
            // One primitive gives one range, and it covers the three indices.
            ASSERT_EQ(d.meshes[0].ranges.size(), 1u);
            EXPECT_EQ(d.meshes[0].ranges[0].indexCount, 3u);
            EXPECT_EQ(d.meshes[0].normals[0], glm::vec3(0, 0, 1));
        }
}

TEST(GltfDescriptionTest, SparseValuesReplaceTheDenseOnesOrZeros) {
    for (bool dense : {true, false}) {
        SCOPED_TRACE(dense ? "over a buffer view" : "over zeros");
        GltfFile file;
        const int p = file.positions(triangleXyz);
        // Without a view the accessor still declares three elements, and glTF has them start as
        // zeros. The triangle's floats stay in the buffer with no accessor reading them.
        if (!dense) file.doc["accessors"][p].erase("bufferView");
        file.accessor(std::vector<std::uint16_t>{2, 0}, 5123, "SCALAR", 2); // view of the sparse indices
        file.accessor(std::vector<float>{5, 6, 7, 8, 9, 10}, 5126, "VEC3", 2); // view of the values
        // The two calls above were made for their views, which are the last two in the list. The
        // accessors they also added are not named by the primitive.
        const std::size_t views = file.doc["bufferViews"].size();
        file.doc["accessors"][p]["sparse"] = {{"count", 2},
                                              {"indices", {{"bufferView", views - 2}, {"componentType", 5123}}},
                                              {"values", {{"bufferView", views - 1}}}};
        file.primitive({{"POSITION", p}});
        const SceneDescription d = describe(file);
        ASSERT_EQ(d.meshes.size(), 1u);
        // The corners are re-made with the face normal: read them through the indices.
        const MeshDescription& m = d.meshes[0];
        ASSERT_EQ(m.indices.size(), 3u);
        // The sparse list pairs 2 with (5, 6, 7) and 0 with (8, 9, 10), so corners 2 and 0 are
        // replaced. Corner 1 is not listed and keeps its dense value, or zero where there is none.
        EXPECT_EQ(m.positions[m.indices[0]], glm::vec3(8, 9, 10));
        EXPECT_EQ(m.positions[m.indices[1]], dense ? glm::vec3(1, 0, 0) : glm::vec3(0));
        EXPECT_EQ(m.positions[m.indices[2]], glm::vec3(5, 6, 7));
    }
}

TEST(GltfDescriptionTest, StridedAndQuantisedPositions) {
    GltfFile file;
    // Normalised shorts with a stride of 8: three components and padding.
    const int p = file.accessor(std::vector<std::int16_t>{0, 0, 0, 99, 32767, 0, 0, 99, 0, 32767, 0, 99}, 5122, "VEC3", 3,
                                true, 8);
    file.primitive({{"POSITION", p}});
    const SceneDescription d = describe(file);
    ASSERT_EQ(d.meshes.size(), 1u);
    const MeshDescription& m = d.meshes[0];
    // 32767 / 32767 is exactly 1, so equality holds without a tolerance. The 99s sit in the last
    // two bytes of each 8-byte step; read as packed, the second vertex would begin with one of
    // them.
    EXPECT_EQ(m.positions[m.indices[1]], glm::vec3(1, 0, 0));
    EXPECT_EQ(m.positions[m.indices[2]], glm::vec3(0, 1, 0));
}

// ---- primitives

TEST(GltfDescriptionTest, StripsAndFansBecomeTrianglesFacingAsTheFirst) {
    struct Case {
        int mode;
        std::vector<std::uint32_t> expected;
    };
    // Four vertices are drawn in each mode. A plain triangle list uses three and drops the one
    // left over. The strip's second triangle is written 2, 1, 3 and not 1, 2, 3, because each
    // second triangle of a strip would otherwise face away. The fan turns about vertex 0.
    const std::vector<Case> cases = {{4, {0, 1, 2}}, {5, {0, 1, 2, 2, 1, 3}}, {6, {0, 1, 2, 0, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        GltfFile file;
        const int p = file.positions({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
        // With normals given the vertices are not re-made, so the indices can be compared as plain
        // numbers.
        const int n = file.positions({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
        file.primitive({{"POSITION", p}, {"NORMAL", n}}, -1, c.mode);
        const SceneDescription d = describe(file);
        ASSERT_EQ(d.meshes.size(), 1u);
        EXPECT_EQ(d.meshes[0].indices, c.expected);
        // This covers the plain list too, where the unused fourth vertex is dropped without a
        // warning.
        EXPECT_TRUE(d.warnings.empty());
    }
}

TEST(GltfDescriptionTest, PointsAndLinesAreSkippedAndCountedInOneLine) {
    GltfFile file;
    const int p = file.positions(triangleXyz);
    file.primitive({{"POSITION", p}});
    // Assigning a json value copies it whole, so the modes set below change neither each other nor
    // the triangles.
    json triangles = file.doc["meshes"][0]["primitives"][0];
    json points = triangles, lines = triangles;
    points["mode"] = 0;
    lines["mode"] = 3;
    // The triangles stand between the two skipped primitives, so the import has to carry on after
    // a skip and count across it.
    file.doc["meshes"][0]["primitives"] = json::array({points, triangles, lines});
    const SceneDescription d = describe(file);
    ASSERT_EQ(d.meshes.size(), 1u);
    EXPECT_EQ(d.meshes[0].ranges.size(), 1u);
    // Comparing the whole list shows that there is one line for both primitives and nothing else.
    EXPECT_EQ(d.warnings, std::vector<std::string>{"t.gltf: skipped 2 primitives of points or lines"});
}

TEST(GltfDescriptionTest, MissingNormalsAreTheFaceNormalsAsInTheObjImport) {
    GltfFile file;
    // Two triangles sharing an edge, folded 90 degrees about it.
    const int p = file.positions({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
    // The edge from vertex 0 to vertex 1 is in both triangles. The first faces (0, 0, 1); the
    // second, 0, 3, 1, faces (0, 0, 1) x (1, 0, 0) = (0, 1, 0). Vertices 0 and 1 each need two
    // normals, so four positions become six.
    const int i = file.accessor(std::vector<std::uint16_t>{0, 1, 2, 0, 3, 1}, 5123, "SCALAR", 6);
    file.primitive({{"POSITION", p}}, i);
    const SceneDescription d = describe(file);
    const MeshDescription& m = d.meshes[0];
    // The shared corners split, one per face normal; nothing else is repeated.
    EXPECT_EQ(m.positions.size(), 6u);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(m.normals[m.indices[k]], glm::vec3(0, 0, 1));
    for (std::size_t k = 3; k < 6; ++k) EXPECT_EQ(m.normals[m.indices[k]], glm::vec3(0, 1, 0));
}

// ---- nodes

TEST(GltfDescriptionTest, NodesKeepTheirHierarchyAndTransforms) {
    GltfFile file;
    const int p = file.positions(triangleXyz);
    file.primitive({{"POSITION", p}});
    // Node 0 (root) has children 2 and 1; 1 is given as a matrix: translate
    // (1, 2, 3), rotate 90 degrees about z, scale 2.
    file.doc["nodes"] = json::array({{{"children", {2, 1}}, {"translation", {0, 0, 5}}},
                                     {{"mesh", 0}, {"matrix", {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1}}},
                                     {{"mesh", 0}, {"rotation", {0, 0, 0.70710678, 0.70710678}}, {"scale", {1, 1, 3}}},
                                     {{"mesh", 0}}}); // not in the scene
    // The scene set by primitive() has node 0 as its only root, so the fourth node is not reached
    // and must not appear among the results.
    const SceneDescription d = describe(file);
    ASSERT_EQ(d.nodes.size(), 3u);
    EXPECT_EQ(d.nodes[0].parent, -1);
    // The nodes come out in the file's order, not in the order of the children list: the node
    // given as a matrix is still number 1 although its parent names 2 first.
    EXPECT_EQ(d.nodes[1].parent, 0);
    EXPECT_EQ(d.nodes[2].parent, 0);
    EXPECT_EQ(d.nodes[0].translation, glm::vec3(0, 0, 5));
    EXPECT_EQ(d.nodes[1].translation, glm::vec3(1, 2, 3));
    // The matrix is stored by columns. Its first column, (0, 2, 0), has length 2, which is the
    // scale, and its last column holds the translation.
    EXPECT_NEAR(d.nodes[1].scale.x, 2.0f, 1e-6);
    EXPECT_NEAR(d.nodes[1].scale.z, 2.0f, 1e-6);
    // A quaternion and its negative are the same rotation, so the sign that comes out of taking
    // the matrix apart is left open.
    EXPECT_NEAR(std::abs(d.nodes[1].rotation.z), 0.70710678f, 1e-6);
    EXPECT_NEAR(d.nodes[2].rotation.w, 0.70710678f, 1e-6);
    EXPECT_EQ(d.nodes[2].scale, glm::vec3(1, 1, 3));
    // One mesh, described once, drawn by both nodes of the scene.
    EXPECT_EQ(d.meshes.size(), 1u);
    // The root has no mesh and the fourth node is outside the scene, which leaves two instances.
    // Each names its node by its place in the described list.
    ASSERT_EQ(d.instances.size(), 2u);
    EXPECT_EQ(d.instances[0].node, 1);
    EXPECT_EQ(d.instances[1].node, 2);
}

// ---- materials and images

TEST(GltfDescriptionTest, MaterialsMapOntoTheRenderersMaterial) {
    GltfFile file;
    const int p = file.positions(triangleXyz);
    file.primitive({{"POSITION", p}});
    file.doc["images"] = json::array({{{"uri", "base.png"}}, {{"uri", "diffuse.png"}}, {{"uri", "sg.png"}}});
    // Only the first texture names this sampler, so the wrap modes checked below are those of the
    // first material's map.
    file.doc["samplers"] = json::array({{{"wrapS", 33071}, {"wrapT", 33648}}});
    file.doc["textures"] = json::array({{{"source", 0}, {"sampler", 0}}, {{"source", 1}}, {{"source", 2}}});
    file.doc["materials"] = json::array(
        {{{"pbrMetallicRoughness",
           {{"baseColorFactor", {0.5, 0.25, 1.0, 1.0}}, {"baseColorTexture", {{"index", 0}}}, {"metallicFactor", 0.0},
            {"roughnessFactor", 0.5}}}},
         {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}},
          {"extensions",
           {{"KHR_materials_pbrSpecularGlossiness",
             {{"diffuseFactor", {0.1, 0.2, 0.3, 1}}, {"diffuseTexture", {{"index", 1}}},
              {"specularFactor", {0.3, 0.3, 0.3}}, {"glossinessFactor", 1.0},
              {"specularGlossinessTexture", {{"index", 2}}}}}}}},
         {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}, {"texCoord", 1}}}}}}});
    // Only the first material is drawn with, yet all three are expected in the result, under their
    // own numbers. Since the primitive names one, no default material is added.
    file.doc["meshes"][0]["primitives"][0]["material"] = 0;
    const SceneDescription d = describe(file);
    ASSERT_EQ(d.materials.size(), 3u);

    const MaterialDescription& metalRough = d.materials[0];
    EXPECT_EQ(metalRough.diffuse, glm::vec3(0.5f, 0.25f, 1.0f));
    // The ambient colour is a fifth of the diffuse one, and the base colour image serves as the
    // map for both.
    EXPECT_EQ(metalRough.ambient, 0.2f * glm::vec3(0.5f, 0.25f, 1.0f));
    EXPECT_EQ(metalRough.specular, glm::vec3(0.04f)); // a dielectric
    // The roughness is squared twice, 0.5 to 0.25 to 0.0625, which makes the exponent 30. The
    // material stores 1000 over it, about 33.3, so a smaller p is a sharper highlight.
    EXPECT_FLOAT_EQ(metalRough.p, 1000.0f / 30.0f);   // roughness 0.5: exponent 2 / 0.0625 - 2
    EXPECT_EQ(metalRough.diffuseMap.image, 0);
    EXPECT_EQ(metalRough.ambientMap.image, 0);
    EXPECT_EQ(metalRough.specularMap.image, -1);
    EXPECT_EQ(metalRough.diffuseMap.wrapS, TextureWrap::ClampToEdge);
    EXPECT_EQ(metalRough.diffuseMap.wrapT, TextureWrap::MirroredRepeat);

    const MaterialDescription& specGloss = d.materials[1];
    // This material also has a metallic-roughness part naming image 0. The extension's values win
    // over it, colour and map alike.
    EXPECT_EQ(specGloss.diffuse, glm::vec3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(specGloss.diffuseMap.image, 1);
    EXPECT_EQ(specGloss.specular, glm::vec3(0.3f));
    EXPECT_EQ(specGloss.specularMap.image, 2);
    EXPECT_FLOAT_EQ(specGloss.p, 1.0f); // glossiness 1: the sharpest highlight

    EXPECT_EQ(d.materials[2].diffuseMap.image, -1); // another coordinate set
    ASSERT_EQ(d.images.size(), 3u);
    // The path is only put together from the folder and the URI. No such image was written by the
    // test, so describing it cannot depend on opening it.
    EXPECT_EQ(d.images[0].path, "/none/base.png");
    EXPECT_FALSE(d.images[0].embedded);
}

TEST(GltfDescriptionTest, EmbeddedImagesFromBufferViewsAndDataUris) {
    GltfFile file;
    const int p = file.positions(triangleXyz);
    file.primitive({{"POSITION", p}});
    // Only the first bytes look like a PNG and no decoder would accept the rest. That is enough
    // here, because the description hands the bytes on as they are.
    const std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', 1, 2, 3};
    // Used only to get the bytes into the buffer behind a view of their own. The view says 7 bytes
    // and leaves out the padding byte, which the comparison below would otherwise trip over.
    file.accessor(png, 5121, "SCALAR", png.size());
    const std::size_t view = file.doc["bufferViews"].size() - 1;
    file.doc["images"] = json::array({{{"bufferView", view}, {"mimeType", "image/png"}},
                                      {{"uri", "data:image/png;base64," + base64(png)}}});
    for (bool glb : {false, true}) {
        SCOPED_TRACE(glb ? "GLB" : "JSON");
        const SceneDescription d = glb ? describeGltf(file.glb(), "t.glb", "/none/") : describe(file);
        ASSERT_EQ(d.images.size(), 2u);
        for (const ImageSource& image : d.images) {
            EXPECT_TRUE(image.embedded);
            EXPECT_EQ(image.bytes, png);
        }
        // The bytes are equal, so the keys must come from where an image is stored and not from
        // what it contains.
        EXPECT_NE(d.images[0].key, d.images[1].key);
    }
}

// ---- broken and hostile files

using FileBytes = std::function<std::vector<unsigned char>()>;

struct BadCase {
    const char* name;
    // Builds the bytes when the case is run, not when the table is set up.
    FileBytes file;
    std::string error; // a part of the message
};

// Everything in this file is number 0: accessor, buffer view, mesh, primitive and node. The JSON
// pointers and edits in the cases below depend on that, and views added by an edit start at 1.
GltfFile triangleFile() {
    GltfFile file;
    const int p = file.positions(triangleXyz);
    file.primitive({{"POSITION", p}});
    return file;
}

// The triangle's file with `edit` made to it, as text with its buffer inline.
FileBytes editedTriangle(std::function<void(GltfFile&)> edit) {
    // The edit is captured by copy because the returned function outlives this call. A new
    // triangle is made on each run, so one case cannot change the file of another.
    return [edit] {
        GltfFile f = triangleFile();
        // Edits come before the text is made, so data they append to the buffer is counted in its
        // length.
        edit(f);
        return bytesOf(f.dataUriText());
    };
}

// The triangle's file with the value at the JSON pointer `at` set to `value`.
FileBytes triangleWith(const char* at, json value) {
    // Only the pointer to the path is captured, so it has to outlive the function, as string
    // literals do. A last key that is not there yet, such as a node's children, is created by the
    // assignment.
    return editedTriangle([at, value](GltfFile& f) { f.doc[json::json_pointer(at)] = value; });
}

// The triangle's positions drawn by an index accessor of `componentType`.
template <typename T> FileBytes triangleIndexedBy(std::vector<T> indices, int componentType) {
    // The count is fixed at 3 below, so the vector must hold at least three indices. Its element
    // type has to fit the component type, except where reading the wrong kind is the point of the
    // case.
    return [indices, componentType] {
        GltfFile f;
        const int p = f.positions(triangleXyz);
        f.primitive({{"POSITION", p}}, f.accessor(indices, componentType, "SCALAR", 3));
        return bytesOf(f.dataUriText());
    };
}

TEST(GltfDescriptionTest, BrokenFilesAreRefusedInOneLine) {
    // Most limits are missed by as little as possible. Index 3 is the first past three vertices,
    // and a count of 4 needs 48 bytes of a 36-byte view. Each expected text is only a part of the
    // message, enough to show that the right check refused the file.
    const std::vector<BadCase> cases = {
        {"not JSON", [] { return bytesOf("{ nothing"); }, "t.gltf: "},
        {"truncated GLB",
         [] {
             std::vector<unsigned char> glb = triangleFile().glb();
             // The 20 bytes come off the end of the 36-byte binary chunk. The header and the chunk
             // still state the full lengths, so the file ends before they say it does.
             glb.resize(glb.size() - 20);
             return glb;
         },
         "t.gltf: "},
        {"missing buffer file",
         [] { return bytesOf(triangleFile().withBuffer({{"byteLength", 36}, {"uri", "absent.bin"}}).dump()); },
         "absent.bin"},
        {"index past the positions", triangleIndexedBy(std::vector<std::uint16_t>{0, 1, 3}, 5123), "uses vertex 3 of 3"},
        {"accessor past its buffer view", triangleWith("/accessors/0/count", 4), "reach past the end of buffer view 0"},
        {"positions of two components", triangleWith("/accessors/0/type", "VEC2"), "positions is not of 3 components"},
        {"indices of floats", triangleIndexedBy(std::vector<float>{0, 1, 2}, 5126), "indices are not unsigned integers"},
        {"component type that does not exist", triangleWith("/accessors/0/componentType", 5130), "t.gltf: "},
        {"buffer view past its buffer", triangleWith("/bufferViews/0/byteLength", 4000), "buffer view 0"},
        {"sparse index past the accessor",
         editedTriangle([](GltfFile& f) {
             // These two calls add views 1 and 2, for one sparse index and its one value. The
             // accessor they are attached to has three elements, so index 3 is the first outside
             // it.
             f.accessor(std::vector<std::uint8_t>{3}, 5121, "SCALAR", 1);
             f.accessor(std::vector<float>{1, 1, 1}, 5126, "VEC3", 1);
             f.doc["accessors"][0]["sparse"] = {{"count", 1},
                                                {"indices", {{"bufferView", 1}, {"componentType", 5121}}},
                                                {"values", {{"bufferView", 2}}}};
         }),
         "sparse index 3 of 3"},
        {"mesh that does not exist", triangleWith("/nodes/0/mesh", 7), "uses mesh 7 of 1"},
        {"node that is its own child", triangleWith("/nodes/0/children", json::array({0})), "do not form a tree"},
        {"required unknown extension",
         editedTriangle([](GltfFile& f) {
             f.doc["extensionsUsed"] = {"KHR_draco_mesh_compression"};
             f.doc["extensionsRequired"] = {"KHR_draco_mesh_compression"};
         }),
         "requires the glTF extension KHR_draco_mesh_compression"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            describeGltf(c.file(), "t.gltf", "/none/");
            // Reached only if the import returns. The failure is recorded and the loop goes on, so
            // one run reports all the cases that went wrong.
            ADD_FAILURE() << "imported";
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            EXPECT_THAT(message, HasSubstr(c.error));
            // Searches the whole message for a line break, since the refusal has to fit on one
            // line.
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

TEST(GltfDescriptionTest, UnknownOptionalAndSupportedRequiredExtensionsImport) {
    GltfFile f = triangleFile();
    // The unknown extension is listed twice to show that it is reported once. The lights extension
    // is optional here and supported, so it must not be reported.
    f.doc["extensionsUsed"] = {"EXT_unknown", "MSFT_texture_dds", "KHR_materials_pbrSpecularGlossiness", "EXT_unknown",
                               "KHR_lights_punctual"};
    f.doc["extensionsRequired"] = {"MSFT_texture_dds", "KHR_materials_pbrSpecularGlossiness"};
    const SceneDescription d = describe(f);
    EXPECT_EQ(d.meshes.size(), 1u);
    EXPECT_EQ(d.warnings, std::vector<std::string>{"t.gltf: uses the glTF extension EXT_unknown, which this importer "
                                                   "does not support; drawn without it"})
        << "named once, the supported ones not at all";
}

// ---- lights and faces

TEST(GltfDescriptionTest, PunctualLightsHangFromTheirNodes) {
    GltfFile f = triangleFile();
    f.doc["extensionsUsed"] = {"KHR_lights_punctual"};
    f.doc["extensions"]["KHR_lights_punctual"]["lights"] = json::array(
        {{{"type", "point"}, {"color", {1, 0.5, 0}}, {"intensity", 3}, {"range", 2}},
         {{"type", "spot"}, {"spot", {{"innerConeAngle", 0.9}, {"outerConeAngle", 0.5}}}},
         {{"type", "directional"}, {"intensity", -4}},
         {{"type", "spot"}, {"spot", {{"outerConeAngle", 3}}}}});
    // Makes a node that carries nothing but a reference to one of the file's lights by number.
    auto lit = [](int light) { return json{{"extensions", {{"KHR_lights_punctual", {{"light", light}}}}}}; };
    // Nodes 1 to 4 carry lights 1, 0, 2 and 3. The described lights follow the nodes and not the
    // file's list, so the spot of node 1 comes first and the point light of node 2 second.
    f.doc["nodes"] = json::array({{{"mesh", 0}, {"children", {1, 2}}}, lit(1), lit(0), lit(2), lit(3)});
    // Nodes 3 and 4 are nobody's children, so they have to be roots for their lights to be in the
    // scene.
    f.doc["scenes"][0]["nodes"] = {0, 3, 4};
    const SceneDescription d = describe(f);
    ASSERT_EQ(d.lights.size(), 4u);
    using Type = LightDescription::Type;
    const LightDescription& point = d.lights[1];
    EXPECT_EQ(point.type, Type::Point);
    EXPECT_EQ(point.colour, glm::vec3(1, 0.5f, 0));
    EXPECT_EQ(point.intensity, 3.0f);
    EXPECT_EQ(point.range, 2.0f);
    EXPECT_EQ(point.node, 2) << "the node of the file's order";
    const LightDescription& spot = d.lights[0];
    EXPECT_EQ(spot.type, Type::Spot);
    EXPECT_EQ(spot.colour, glm::vec3(1.0f)) << "white by default";
    EXPECT_EQ(spot.intensity, 1.0f);
    EXPECT_EQ(spot.range, 0.0f) << "unlimited";
    EXPECT_FLOAT_EQ(spot.outerCone, 0.5f);
    // The file gives an inner angle of 0.9 and an outer one of 0.5, so the inner is brought down
    // to the outer.
    EXPECT_FLOAT_EQ(spot.innerCone, 0.5f) << "never wider than the outer cone";
    EXPECT_EQ(d.lights[2].type, Type::Directional);
    EXPECT_EQ(d.lights[2].intensity, 0.0f) << "a negative intensity lights nothing";
    // The file asks for an angle of 3, which is cut to half of pi.
    EXPECT_FLOAT_EQ(d.lights[3].outerCone, 1.5707964f) << "at most a right angle";
    EXPECT_TRUE(d.warnings.empty());

    // Four lights are numbered 0 to 3, so 4 is the first that does not exist. The rest of the file
    // is unchanged and was imported above, which leaves this node as the only cause of the
    // refusal.
    f.doc["nodes"][1] = lit(4);
    try {
        describe(f);
        ADD_FAILURE() << "a light past the file's lights was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("node 1 uses light 4 of 4"));
    }
}

TEST(GltfDescriptionTest, SingleSidedMaterialsCullAndDoubleSidedOnesLightBothFaces) {
    GltfFile f = triangleFile();
    f.doc["materials"] = json::array({json::object(), {{"doubleSided", true}}});
    f.doc["meshes"][0]["primitives"][0]["material"] = 1;
    // A copy of the first primitive with its material removed, so that one mesh has both a
    // primitive that names a material and one that does not.
    json second = f.doc["meshes"][0]["primitives"][0];
    second.erase("material");
    f.doc["meshes"][0]["primitives"].push_back(second);
    const SceneDescription d = describe(f);
    // The default is placed after the file's own materials, so their numbers still match the
    // file's.
    ASSERT_EQ(d.materials.size(), 3u) << "the file's two and the default";
    EXPECT_EQ(d.materials[0].sides, FaceSides::FrontOnly);
    EXPECT_EQ(d.materials[1].sides, FaceSides::BothSides);
    EXPECT_EQ(d.materials[2].sides, FaceSides::FrontOnly) << "glTF's default material is single-sided";
}

// URIs are appended to the model's folder as written: nothing is expanded,
// and a file outside the folder is reached only as any path would reach it.
TEST(GltfDescriptionTest, UrisAreReadAsPlainPathsUnderTheModelsFolder) {
    const ScratchDir scratch("deferred-gltf-uris");
    // The slash at the end matters, because URIs are appended directly to this string.
    const std::string folder = scratch.path.string() + "/models/";
    std::filesystem::create_directories(folder);
    const GltfFile base = triangleFile();
    auto writeBin = [&](const std::string& path) {
        // Some of the cases have folders of their own, such as one literally named "$HOME", which
        // must exist before the file can be written.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(base.bin.data()),
                                                    std::streamsize(base.bin.size()));
    };
    struct UriCase {
        const char* uri;
        std::string fileAt; // where the bytes are put ("" nowhere): imports exactly when there
    };
    // Where the shell would look (the home folder, a command's output) is
    // never where these are read from: files named literally are.
    const std::vector<UriCase> cases = {
        {"mesh.bin", folder + "mesh.bin"},
        {"../outside.bin", scratch.path.string() + "/outside.bin"},
        {"%24HOME/x.bin", folder + "$HOME/x.bin"},
        {"$HOME/y.bin", folder + "$HOME/y.bin"},
        {"~/z.bin", folder + "~/z.bin"},
        {"`touch pwned`.bin", folder + "`touch pwned`.bin"},
        {"$(touch pwned).bin", ""},
        {"/etc/passwd", ""}, // read as <folder>/etc/passwd, which is not there
    };
    for (const UriCase& c : cases) {
        SCOPED_TRACE(c.uri);
        // A case with no place for its bytes writes nothing, so its import has to fail.
        if (!c.fileAt.empty()) writeBin(c.fileAt);
        const std::string text = base.withBuffer({{"byteLength", base.bin.size()}, {"uri", c.uri}}).dump();
        bool imported = false;
        try {
            imported = describeGltf(bytesOf(text), folder + "m.gltf", folder).meshes.size() == 1;
        } catch (const std::runtime_error& e) {
            // A refusal must come from the file not being found. Any other message would mean that
            // the URI was turned down for a different reason.
            EXPECT_THAT(e.what(), HasSubstr("File not found"));
        }
        EXPECT_EQ(imported, !c.fileAt.empty());
        // A shell running the commands in these URIs would leave this file in the model's folder
        // or in the working directory, so both are checked after each case.
        EXPECT_FALSE(std::filesystem::exists(folder + "pwned"));
        EXPECT_FALSE(std::filesystem::exists("pwned"));
    }
    // An image URI is resolved the same way, without being opened here; its
    // escapes are decoded wherever they stand, and what is not one is kept.
    const std::vector<std::pair<std::string, std::string>> imageCases = {
        {"~/a%20b.png", "/none/~/a b.png"}, {"/abs.png", "/none/abs.png"}, {"../up.png", "/up.png"},
        {"png%41", "/none/pngA"},           {"%41%2e", "/none/A."},        {"cut%4", "/none/cut%4"},
        {"cut%", "/none/cut%"},             {"not%g1", "/none/not%g1"},
    };
    GltfFile withImages = triangleFile();
    withImages.doc["images"] = json::array();
    // The images are added in the table's order, which lets the loop below compare them by index.
    // No material uses them, and they are described all the same.
    for (const auto& [uri, path] : imageCases) withImages.doc["images"].push_back({{"uri", uri}});
    const SceneDescription d = describe(withImages);
    ASSERT_EQ(d.images.size(), imageCases.size());
    // An escape needs two hexadecimal digits: "%41%2e" becomes "A.", while "cut%4" and "not%g1"
    // stay as they are. A step up is resolved in the path, so "../up.png" leaves the folder and
    // gives "/up.png".
    for (std::size_t i = 0; i < imageCases.size(); ++i) EXPECT_EQ(d.images[i].path, imageCases[i].second) << imageCases[i].first;
}

TEST(GltfDescriptionTest, FormatComesFromTheContentsNotTheName) {
    const ScratchDir scratch("deferred-gltf-format");
    struct Case {
        const char* name;
        std::string bytes;
        ModelFormat format;
    };
    // The first name claims OBJ and holds JSON after some white space, and the second is the
    // reverse. The binary header is built with an explicit length of 8, since its zero bytes would
    // otherwise end the string early. Contents that match neither glTF form, empty ones included,
    // count as OBJ.
    const std::vector<Case> cases = {
        {"a.obj", "  \n{\"asset\":{}}", ModelFormat::Gltf},
        {"a.gltf", "v 0 0 0\n", ModelFormat::Obj},
        {"a.bin", std::string("glTF\2\0\0\0", 8), ModelFormat::Gltf},
        {"empty.glb", "", ModelFormat::Obj},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before the next line reads it.
        std::ofstream(scratch.file(c.name), std::ios::binary) << c.bytes;
        EXPECT_EQ(modelFormatOf(scratch.file(c.name)), c.format);
    }
    // A file that does not exist gives the same answer as an empty one, and no exception.
    EXPECT_EQ(modelFormatOf(scratch.file("absent")), ModelFormat::Obj);
}

TEST(GltfDescriptionTest, FilesThatCannotBeReadAreRefusedByPath) {
    const ScratchDir scratch("deferred-gltf-files");
    EXPECT_THROW(
        {
            try {
                describeGltf(scratch.file("absent.gltf"));
            } catch (const std::runtime_error& e) {
                // The message is checked inside and the exception thrown on, so the outer check
                // still sees its type. If nothing were thrown, the outer check would fail.
                EXPECT_STREQ(e.what(), ("Cannot open file [" + scratch.file("absent.gltf") + "]").c_str());
                throw;
            }
        },
        std::runtime_error);
    // A folder is a path that exists but cannot be read as a model, so it has to be refused as
    // well.
    EXPECT_THROW(describeGltf(scratch.path.string()), std::runtime_error);
}

} // namespace
