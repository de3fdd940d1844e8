// The importer against real OBJ files written by others, and against the
// program's own demo assets.

#include "ObjMesh.h"
#include "ParserRead.h"

#include "TestPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::uint32_t bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b == 0x80000000u ? 0u : b;
}

bool sameValue(float a, float b) { return bits(a) == bits(b); }

// Parses the file again with the parser's own triangulation and checks that
// the importer's triangles are the parser's, corner by corner: files of
// triangles and quads import exactly as they did when the parser cut them.
void expectParsersTriangulation(const ObjMesh& m, const std::string& path, const std::string& dir) {
    const ParserRead read = parserReadOfFile(path, dir.c_str(), true);
    ASSERT_TRUE(read.ok);
    const tinyobj::attrib_t& a = read.parse.attrib;
    std::size_t corner = 0, wrong = 0;
    for (const tinyobj::shape_t& s : read.parse.shapes) {
        for (const tinyobj::index_t& c : s.mesh.indices) {
            ASSERT_LT(corner, m.indices.size());
            const std::uint32_t v = m.indices[corner++];
            ASSERT_LT(v, m.positions.size());
            bool ok = true;
            for (int k = 0; k < 3; ++k) ok &= sameValue(m.positions[v][k], a.vertices[3 * c.vertex_index + k]);
            if (c.normal_index >= 0)
                for (int k = 0; k < 3; ++k) ok &= sameValue(m.normals[v][k], a.normals[3 * c.normal_index + k]);
            const float u = c.texcoord_index >= 0 ? a.texcoords[2 * c.texcoord_index] : 0.0f;
            const float t = c.texcoord_index >= 0 ? a.texcoords[2 * c.texcoord_index + 1] : 0.0f;
            ok &= sameValue(m.texCoords[v].x, u) && sameValue(m.texCoords[v].y, 1.0f - t);
            wrong += !ok;
        }
    }
    EXPECT_EQ(corner, m.indices.size());
    EXPECT_EQ(wrong, 0u) << "corners whose vertex holds other values than the parser's triangle";
}

// The file as the parser's callback interface reads it: every face whole,
// however many corners it has (LoadObj keeps a face's corner count in eight
// bits), with the values its corners name.
struct RawObj {
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec2> texCoords;
    std::vector<std::vector<tinyobj::index_t>> faces; // 0-based, -1 where absent
};

RawObj readRaw(const std::string& path) {
    RawObj raw;
    tinyobj::callback_t cb;
    cb.vertex_cb = [](void* r, float x, float y, float z, float) { static_cast<RawObj*>(r)->positions.emplace_back(x, y, z); };
    cb.normal_cb = [](void* r, float x, float y, float z) { static_cast<RawObj*>(r)->normals.emplace_back(x, y, z); };
    cb.texcoord_cb = [](void* r, float u, float v, float) { static_cast<RawObj*>(r)->texCoords.emplace_back(u, v); };
    cb.index_cb = [](void* r, tinyobj::index_t* corners, int n) {
        RawObj& obj = *static_cast<RawObj*>(r);
        if (n < 3) return;
        // 1-based, or counted back from the last one read; 0 is absent.
        const auto resolve = [](int i, std::size_t count) { return i > 0 ? i - 1 : i < 0 ? int(count) + i : -1; };
        std::vector<tinyobj::index_t>& face = obj.faces.emplace_back();
        for (int i = 0; i < n; ++i)
            face.push_back({resolve(corners[i].vertex_index, obj.positions.size()),
                            resolve(corners[i].normal_index, obj.normals.size()),
                            resolve(corners[i].texcoord_index, obj.texCoords.size())});
    };
    std::ifstream in(path);
    std::string warn, err;
    EXPECT_TRUE(tinyobj::LoadObjWithCallback(in, cb, &raw, nullptr, &warn, &err)) << err;
    return raw;
}

// Whether vertex v holds the values of `corner` (a missing normal is the
// importer's to choose).
bool holds(const ObjMesh& m, std::uint32_t v, const RawObj& raw, const tinyobj::index_t& corner) {
    bool same = true;
    const glm::vec3 p = raw.positions[std::size_t(corner.vertex_index)];
    for (int k = 0; k < 3; ++k) same &= sameValue(m.positions[v][k], p[k]);
    if (corner.normal_index >= 0) {
        const glm::vec3 n = raw.normals[std::size_t(corner.normal_index)];
        for (int k = 0; k < 3; ++k) same &= sameValue(m.normals[v][k], n[k]);
    }
    const glm::vec2 t = corner.texcoord_index >= 0 ? raw.texCoords[std::size_t(corner.texcoord_index)] : glm::vec2(0.0f);
    return same && sameValue(m.texCoords[v].x, t.x) && sameValue(m.texCoords[v].y, 1.0f - t.y);
}

// Every face of n corners becomes the next n - 2 triangles, each made of
// corners of that face.
void expectTrianglesOfTheirOwnFaces(const ObjMesh& m, const std::string& path) {
    const RawObj raw = readRaw(path);
    std::size_t triangle = 0, wrong = 0;
    for (const std::vector<tinyobj::index_t>& face : raw.faces) {
        for (std::size_t k = 0; k + 2 < face.size(); ++k, ++triangle) {
            ASSERT_LE(3 * (triangle + 1), m.indices.size());
            for (std::size_t c = 0; c < 3; ++c) {
                const std::uint32_t v = m.indices[3 * triangle + c];
                ASSERT_LT(v, m.positions.size());
                wrong += std::none_of(face.begin(), face.end(),
                                      [&](const tinyobj::index_t& corner) { return holds(m, v, raw, corner); });
            }
        }
    }
    EXPECT_EQ(3 * triangle, m.indices.size());
    EXPECT_EQ(wrong, 0u) << "triangle corners that are no corner of their face";
}

// No two vertices hold the same values.
void expectEveryVertexOnce(const ObjMesh& m) {
    std::set<std::array<std::uint32_t, 8>> distinct;
    for (std::size_t v = 0; v < m.positions.size(); ++v) {
        const glm::vec3 p = m.positions[v], n = m.normals[v];
        const glm::vec2 t = m.texCoords[v];
        distinct.insert({bits(p.x), bits(p.y), bits(p.z), bits(n.x), bits(n.y), bits(n.z), bits(t.x), bits(t.y)});
    }
    EXPECT_EQ(distinct.size(), m.positions.size()) << "vertices that should have been shared";
}

void expectRangesTile(const ObjMesh& m) {
    std::uint32_t next = 0;
    for (const MeshRange& r : m.ranges) {
        EXPECT_EQ(r.firstIndex, next);
        EXPECT_GT(r.indexCount, 0u);
        EXPECT_LT(r.material, int(m.materials.size()));
        next = r.firstIndex + r.indexCount;
    }
    EXPECT_EQ(next, m.indices.size());
}

// Where the bare parser and reference.json part ways. reference.json was
// written by an independent parser that reads the OBJ format fully; the
// parser here is tinyobjloader 2.0rc10.
enum class Outcome {
    ParserRejects, // rc10 fails; the error is its text, unchanged
    BadReference   // rc10 accepts indices outside its arrays; we refuse the file
};

struct Expectation {
    Outcome outcome;
    std::string fault; // part of the message
    const char* why;
};

const std::map<std::string, Expectation>& expectations() {
    static const std::map<std::string, Expectation> table{
        // rc10 reads an empty or missing index field as index 0, which it
        // refuses, and so refuses the whole file. The reference is right:
        // "v//" and "v/t/" are common in exported files.
        {"trimesh/models/polygonfaces.obj",
         {Outcome::ParserRejects, "Failed parse `f' line", "corners written \"1//\""}},
        {"trimesh/models/notenoughindices.obj",
         {Outcome::ParserRejects, "Failed parse `f' line", "corners written \"1//\""}},
        {"trimesh/models/jacked.obj",
         {Outcome::ParserRejects, "Failed parse `f' line", "corners written \"2/2/\""}},
        // A face continued on the next line with a backslash: rc10 does not
        // join the lines and reads the backslash as index 0. Reference right.
        {"trimesh/models/wallhole.obj",
         {Outcome::ParserRejects, "Failed parse `f' line", "faces continued with '\\'"}},
        // Index 0 is invalid OBJ. The reference drops the two faces, rc10
        // refuses the file; refusing is as sound as dropping.
        {"tinyobjloader/models/issue-140-zero-face-idx.obj",
         {Outcome::ParserRejects, "Failed parse `f' line", "face index 0"}},

        // The reference keeps such faces with zeros for the missing values;
        // rc10 only warns and would have us read outside its arrays. We
        // refuse these files with a message naming the fault.
        {"tinyobjloader/models/invalid-relative-texture-index.obj",
         {Outcome::BadReference, "uses position 1 of 0", "a face but no positions at all"}},
        {"tinyobjloader/models/invalid-relative-vertex-index.obj",
         {Outcome::BadReference, "refers to a position before the first", "\"f -4 -3 -2\" before any v"}},
        {"tinyobjloader/models/smoothing-group-two-squares.obj",
         {Outcome::BadReference, "uses normal 1 of 0", "normals referenced, none defined"}},
        {"tinyobjloader/models/catmark_torus_creases0.obj",
         {Outcome::BadReference, "uses normal 1 of 0", "normals referenced, none defined"}},
        {"trimesh/models/face_in_group_name_mid_file.obj",
         {Outcome::BadReference, "uses normal 1 of 0", "normals referenced, none defined"}},
        {"trimesh/models/cubevt.obj",
         {Outcome::BadReference, "uses texture coordinate 1 of 0", "texcoords referenced, none defined"}},
        {"threejs/examples/models/obj/verify/verify.obj",
         {Outcome::BadReference, "uses texture coordinate 7 of 4", "texcoord indices past the end"}},
    };
    return table;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

TEST(ObjMeshFilesTest, RealFilesImportOrFailCleanly) {
    if (!sharedTestdataAvailable()) GTEST_SKIP() << "no shared test data beside the checkout";
    const std::string root = sharedTestdataPath("obj/");
    const nlohmann::json reference = nlohmann::json::parse(std::ifstream(root + "reference.json"))["files"];
    std::set<std::string> seen;
    std::size_t imported = 0;

    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || lower(e.path().extension().string()) != ".obj") continue;
        const std::string rel = fs::relative(e.path(), root).generic_string();
        const std::string path = e.path().string();
        const std::string dir = e.path().parent_path().string() + "/";
        SCOPED_TRACE(rel);
        seen.insert(rel);
        ASSERT_TRUE(reference.contains(rel)) << "no reference figures";
        const nlohmann::json& ref = reference[rel];

        const auto expected = expectations().find(rel);
        std::string error;
        ObjMesh m;
        try {
            m = parseOBJ(path.c_str(), dir.c_str());
        } catch (const std::runtime_error& x) {
            error = x.what();
        }

        if (expected != expectations().end()) {
            const Expectation& x = expected->second;
            ASSERT_FALSE(error.empty()) << "expected an error: " << x.why;
            EXPECT_THAT(error, HasSubstr(x.fault));
            if (x.outcome == Outcome::BadReference) {
                EXPECT_THAT(error, StartsWith(path + ": "));
            }
            continue;
        }
        ASSERT_EQ(error, "") << "unexpected error";
        ++imported;
        expectRangesTile(m);
        expectTrianglesOfTheirOwnFaces(m, path);
        expectEveryVertexOnce(m);
        // Polygons of five corners or more are cut by the importer's own ear
        // clipping, which need not pick the parser's triangles.
        const bool trianglesAndQuads = std::all_of(ref["polygon_sizes"].items().begin(), ref["polygon_sizes"].items().end(),
                                                   [](const auto& size) { return size.key() == "3" || size.key() == "4"; });
        if (trianglesAndQuads) {
            expectParsersTriangulation(m, path, dir);
        }
        EXPECT_EQ(m.ranges.size(), ref["material_runs"].get<std::size_t>());
        EXPECT_EQ(m.indices.size(), 3 * ref["triangles"].get<std::size_t>());
        if (ref["corners_missing_normal"].get<std::size_t>() == 0) {
            EXPECT_EQ(m.positions.size(), ref["unique_vertices"].get<std::size_t>());
        }
    }
    for (const auto& [rel, x] : expectations()) EXPECT_EQ(seen.count(rel), 1u) << "stale expectation: " << rel;
    EXPECT_EQ(seen.size(), reference.size());
    EXPECT_GT(imported, 90u);
}

// The demo assets made by tools/make_assets.py.
struct Bounds {
    glm::vec3 lo{1e30f}, hi{-1e30f};
};

Bounds bounds(const ObjMesh& m) {
    Bounds b;
    for (const glm::vec3& p : m.positions) {
        b.lo = glm::min(b.lo, p);
        b.hi = glm::max(b.hi, p);
    }
    return b;
}

// Every triangle is wound counter-clockwise as seen from the side its vertex
// normals point to, and the normals are unit length.
void expectOutwardWinding(const ObjMesh& m) {
    std::size_t wrong = 0, notUnit = 0;
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
        const std::uint32_t* c = &m.indices[t];
        const glm::vec3 n = glm::cross(m.positions[c[1]] - m.positions[c[0]], m.positions[c[2]] - m.positions[c[0]]);
        wrong += glm::dot(n, m.normals[c[0]] + m.normals[c[1]] + m.normals[c[2]]) <= 0.0f;
    }
    for (const glm::vec3& n : m.normals) notUnit += std::abs(glm::length(n) - 1.0f) > 1e-3f;
    EXPECT_EQ(wrong, 0u) << "triangles wound against their normals";
    EXPECT_EQ(notUnit, 0u);
}

void expectTexturesPresent(const tinyobj::material_t& mat) {
    for (const std::string* name : {&mat.diffuse_texname, &mat.ambient_texname, &mat.specular_texname}) {
        if (!name->empty()) {
            EXPECT_TRUE(fs::is_regular_file(sourcePath("resources/textures/" + *name))) << *name;
        }
    }
}

// One of the program's own models, with the checks every mesh it ships must
// pass: ranges that tile the indices, the parser's triangles, each vertex
// once, and every triangle wound outwards.
ObjMesh importBundledModel(const std::string& file) {
    const std::string dir = sourcePath("resources/models/");
    const ObjMesh m = parseOBJ((dir + file).c_str(), dir.c_str());
    expectRangesTile(m);
    expectParsersTriangulation(m, dir + file, dir);
    expectEveryVertexOnce(m);
    expectOutwardWinding(m);
    return m;
}

TEST(ObjMeshFilesTest, BlobIsATexturedShapeInFrontOfTheCamera) {
    const ObjMesh m = importBundledModel("blob.obj");
    EXPECT_LT(m.positions.size(), 5000u);

    // Scaled by 0.01 and moved to z = 1 it must stay behind the lights at
    // z = 0.5 and fill a good part of a 60-degree view.
    const Bounds b = bounds(m);
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(b.hi[k] - b.lo[k], 100.0f, 15.0f);
        EXPECT_NEAR(b.hi[k] + b.lo[k], 0.0f, 10.0f);
    }
    EXPECT_GE(b.lo.z, -35.0f);
    EXPECT_LE(b.hi.z, 35.0f);
    EXPECT_GT(b.hi.z - b.lo.z, 30.0f);

    ASSERT_EQ(m.materials.size(), 2u);
    std::set<int> used;
    for (const MeshRange& r : m.ranges) used.insert(r.material);
    EXPECT_EQ(used, (std::set<int>{0, 1}));
    bool textured = false;
    for (const tinyobj::material_t& mat : m.materials) {
        expectTexturesPresent(mat);
        EXPECT_GT(mat.shininess, 1.0f) << mat.name;
        textured |= !mat.diffuse_texname.empty() && !mat.specular_texname.empty();
    }
    EXPECT_TRUE(textured);
}

TEST(ObjMeshFilesTest, BulbIsGlassFirstThenTheBase) {
    const ObjMesh m = importBundledModel("bulb.obj");

    const Bounds b = bounds(m);
    const glm::vec3 size = b.hi - b.lo;
    EXPECT_NEAR(std::max({size.x, size.y, size.z}), 0.03f, 0.008f);

    ASSERT_EQ(m.ranges.size(), 2u);
    ASSERT_EQ(m.materials.size(), 2u);
    EXPECT_EQ(m.materials[m.ranges[0].material].name, "glass");
    EXPECT_NE(m.ranges[1].material, m.ranges[0].material);
    const tinyobj::material_t& base = m.materials[m.ranges[1].material];
    EXPECT_NE(std::vector<float>(base.diffuse, base.diffuse + 3),
              std::vector<float>(m.materials[m.ranges[0].material].diffuse, m.materials[m.ranges[0].material].diffuse + 3));
    for (const tinyobj::material_t& mat : m.materials) expectTexturesPresent(mat);
}

} // namespace
