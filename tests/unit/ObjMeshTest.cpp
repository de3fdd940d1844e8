// The OBJ parser's mesh: de-duplicated vertices in file order, materials and
// their defaults, one range per material run, and the errors it reports.

#include "ObjMesh.h"
#include "ParserRead.h"

#include "TestPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

// Found by gtest next to MeshRange.
void PrintTo(const MeshRange& r, std::ostream* os) {
    *os << "{" << r.firstIndex << ", " << r.indexCount << ", " << r.material << "}";
}

namespace {

using ::testing::HasSubstr;

// Parses OBJ text; `mtl` answers every "mtllib" line.
ObjMesh parseText(const std::string& obj, const std::string& mtl = "", const std::string& name = "test.obj") {
    // Both streams live until parseOBJ returns, because the material reader keeps a reference to
    // its stream and reads it only when the parser meets an "mtllib" line. With the default empty
    // `mtl` the material list stays empty.
    std::istringstream objStream(obj), mtlStream(mtl);
    tinyobj::MaterialStreamReader reader(mtlStream);
    return parseOBJ(objStream, &reader, name);
}

// Returns the text of the exception for the caller to compare. Input that imports without
// complaint records a failure here and yields "", so the test carries on and its comparison fails
// too.
std::string parseError(const std::string& obj, const std::string& name = "broken.obj") {
    try {
        parseText(obj, "", name);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    ADD_FAILURE() << "no error for:\n" << obj;
    return "";
}

// Positions 1 to 3, counter-clockwise in the xy plane, so the face "1 2 3" looks towards +z. A "v"
// line added after this text is position 4; several cases count on that.
const char* triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
// Ids follow the order of the "newmtl" lines: A is 0 and B is 1, the numbers the expected ranges
// use.
const char* twoMaterials = "newmtl A\nKd 1 0 0\nnewmtl B\nKd 0 1 0\n";

// n triangles give 3n indices, so faces(12) fills corners 0 to 35.
std::string faces(int n, const std::string& face = "f 1 2 3\n") {
    std::string s;
    for (int i = 0; i < n; ++i) s += face;
    return s;
}

// Six sides of four corners make 24 vertices, since a corner shared by three sides has a different
// normal on each. Six sides of two triangles make 36 indices.
TEST(ObjMeshTest, CubeOfTwentyFourTriplesGivesTwentyFourVertices) {
    const ObjMesh m = parseOBJ(fixturePath("obj/cube.obj").c_str(), fixturePath("obj/").c_str());
    ASSERT_EQ(m.indices.size(), 36u);
    ASSERT_EQ(m.positions.size(), 24u);
    ASSERT_EQ(m.normals.size(), 24u);
    ASSERT_EQ(m.texCoords.size(), 24u);

    // Float comparison treats 0 and -0 as equal, so vertices that differ only in the sign of a
    // zero would count as one here and fail the check of 24.
    std::set<std::vector<float>> distinct;
    for (std::size_t v = 0; v < 24; ++v) {
        const glm::vec3 p = m.positions[v], n = m.normals[v];
        distinct.insert({p.x, p.y, p.z, n.x, n.y, n.z, m.texCoords[v].x, m.texCoords[v].y});
        // With an axis normal such as (0, 0, 1) the dot product is simply p.z, so a result of 1
        // places the vertex on the plane z = 1.
        EXPECT_FLOAT_EQ(glm::dot(p, n), 1.0f) << "vertex " << v << " lies on the side its normal names";
    }
    EXPECT_EQ(distinct.size(), 24u);
    for (std::size_t t = 0; t < 12; ++t) {
        const std::uint32_t* c = &m.indices[t * 3];
        // Must come before the indices are used below: an index past the end would read outside
        // the arrays.
        ASSERT_LT(std::max({c[0], c[1], c[2]}), 24u);
        EXPECT_EQ(m.normals[c[0]], m.normals[c[1]]);
        EXPECT_EQ(m.normals[c[0]], m.normals[c[2]]);
        // Counter-clockwise seen from outside, as written.
        const glm::vec3 n = glm::cross(m.positions[c[1]] - m.positions[c[0]], m.positions[c[2]] - m.positions[c[0]]);
        EXPECT_GT(glm::dot(n, m.normals[c[0]]), 0.0f) << "triangle " << t;
    }
    // Three materials with 12 indices each, which is four triangles or two sides of the cube per
    // material.
    const std::vector<MeshRange> expected{{0, 12, 0}, {12, 12, 1}, {24, 12, 2}};
    EXPECT_EQ(m.ranges, expected);
}

TEST(ObjMeshTest, MaterialsComeAsTheParserGaveThem) {
    const ObjMesh m = parseOBJ(fixturePath("obj/cube.obj").c_str(), fixturePath("obj/").c_str());
    ASSERT_EQ(m.materials.size(), 3u);
    const tinyobj::material_t& shiny = m.materials[0];
    EXPECT_EQ(shiny.name, "shiny");
    EXPECT_FLOAT_EQ(shiny.ambient[2], 0.3f);
    EXPECT_FLOAT_EQ(shiny.diffuse[1], 0.5f);
    EXPECT_FLOAT_EQ(shiny.specular[0], 0.7f);
    EXPECT_EQ(shiny.diffuse_texname, "skin.png");
    EXPECT_EQ(shiny.specular_texname, "skin_spec.png");
    EXPECT_EQ(shiny.ambient_texname, "");

    // The expected value is 1000 / shininess, here 1000 / 250 = 4. Zero cannot be divided by and
    // takes the fallback of 1000.
    EXPECT_FLOAT_EQ(specularP(m.materials[0].shininess), 4.0f);    // Ns 250
    EXPECT_FLOAT_EQ(specularP(m.materials[1].shininess), 1000.0f); // Ns 0
    EXPECT_FLOAT_EQ(m.materials[2].shininess, 1.0f) << "no Ns line keeps the parser's default";
    // Also 1000, but by way of the division 1000 / 1 and not the fallback.
    EXPECT_FLOAT_EQ(specularP(m.materials[2].shininess), 1000.0f);
}

// Positive values follow 1000 / shininess, so 0.5 gives 2000. NaN fails every ordered comparison,
// so the function has to ask whether the value is above zero; asking whether it is zero or less
// would let NaN through to the division.
TEST(ObjMeshTest, SpecularExponentFallsBackTo1000WithoutAPositiveShininess) {
    EXPECT_FLOAT_EQ(specularP(250.0f), 4.0f);
    EXPECT_FLOAT_EQ(specularP(0.5f), 2000.0f);
    EXPECT_FLOAT_EQ(specularP(0.0f), 1000.0f);
    EXPECT_FLOAT_EQ(specularP(-0.0f), 1000.0f);
    EXPECT_FLOAT_EQ(specularP(-3.0f), 1000.0f);
    EXPECT_FLOAT_EQ(specularP(std::numeric_limits<float>::quiet_NaN()), 1000.0f);
}

// `obj` holds only what follows the "mtllib" line and the three shared positions. Each range reads
// {first index, index count, material}, with -1 for the default material.
struct RangeCase {
    const char* name;
    std::string obj;
    std::vector<MeshRange> ranges;
};

// Lets gtest print the case's name where it would otherwise dump the bytes of the struct.
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class ObjMeshRanges : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ObjMeshRanges, CutsOneRangePerMaterialRunWithinAShape) {
    // The "mtllib" line comes first because the parser looks a name up when it reads "usemtl"; a
    // library read later would leave the names unknown.
    const ObjMesh m = parseText(std::string("mtllib m.mtl\n") + triangle + GetParam().obj, twoMaterials);
    EXPECT_EQ(m.ranges, GetParam().ranges);
    // The counts must add up to the whole index list, so no triangle is left undrawn or counted
    // twice.
    std::size_t covered = 0;
    for (const MeshRange& r : m.ranges) covered += r.indexCount;
    EXPECT_EQ(covered, m.indices.size());
}

// Ranges count indices, three to a triangle: runs of 2, 1 and 3 faces start at 0, 6 and 9 with
// lengths 6, 3 and 9. The lambda at the end turns each case's name into the test's name, so names
// must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ObjMeshRanges,
    ::testing::Values(
        RangeCase{"TwoShapesTwoMaterials", "o a\nusemtl A\n" + faces(1) + "o b\nusemtl B\n" + faces(2),
                  {{0, 3, 0}, {3, 6, 1}}},
        // The material stays in effect across "o", but a range never spans shapes.
        RangeCase{"TwoShapesOneMaterial", "usemtl B\no a\n" + faces(2) + "o b\n" + faces(1), {{0, 6, 1}, {6, 3, 1}}},
        RangeCase{"MaterialReturningOpensANewRange",
                  "usemtl A\n" + faces(2) + "usemtl B\n" + faces(1) + "usemtl A\n" + faces(3),
                  {{0, 6, 0}, {6, 3, 1}, {9, 9, 0}}},
        RangeCase{"SecondShapeStartsAtCorner36", "o a\nusemtl A\n" + faces(12) + "o b\nusemtl B\n" + faces(1),
                  {{0, 36, 0}, {36, 3, 1}}},
        RangeCase{"RepeatedUsemtlChangesNothing", "usemtl A\n" + faces(1) + "usemtl A\n" + faces(1), {{0, 6, 0}}},
        RangeCase{"NoUsemtlIsTheDefaultMaterial", faces(2), {{0, 6, -1}}},
        RangeCase{"UnknownNameIsTheDefaultMaterial",
                  "usemtl nosuch\n" + faces(1) + "usemtl A\n" + faces(1) + "usemtl other\n" + faces(1),
                  {{0, 3, -1}, {3, 3, 0}, {6, 3, -1}}},
        RangeCase{"QuadsArriveAsTwoTriangles", "v 1 1 0\nusemtl B\nf 1 2 4 3\n", {{0, 6, 1}}},
        RangeCase{"NoFacesNoRanges", "usemtl A\n", {}},
        RangeCase{"LinesAndPointsAreNoFaces", "o wire\nusemtl A\nl 1 2 3\no dots\np 1 2\n", {}},
        RangeCase{"ShapeWithoutFacesAddsNoEmptyRange", "o a\nusemtl A\n" + faces(1) + "o b\nl 1 2\no c\n" + faces(1),
                  {{0, 3, 0}, {3, 3, 0}}}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

// A reader whose material map points past the list it fills.
class StrayIdReader : public tinyobj::MaterialReader {
public:
    // Ignores the library's name and leaves the warning and error texts alone; returning true
    // tells the parser that the library was found.
    bool operator()(const std::string&, std::vector<tinyobj::material_t>* materials,
                    std::map<std::string, int>* ids, std::string*, std::string*) override {
        // One material in the list makes 0 the only valid id, while "stray" maps to 7.
        materials->emplace_back();
        (*ids)["real"] = 0;
        (*ids)["stray"] = 7;
        return true;
    }
};

// The id 7 must become -1, or a later lookup in the one-entry list would read past its end. The
// valid name after it shows that the correction touches only the stray run.
TEST(ObjMeshTest, MaterialIdOutsideTheListIsTheDefaultMaterial) {
    std::istringstream obj(std::string("mtllib x.mtl\n") + triangle + "usemtl stray\nf 1 2 3\nusemtl real\nf 1 2 3\n");
    StrayIdReader reader;
    const ObjMesh m = parseOBJ(obj, &reader, "stray.obj");
    const std::vector<MeshRange> expected{{0, 3, -1}, {3, 3, 0}};
    EXPECT_EQ(m.ranges, expected);
}

// A material library that cannot be found is no error: the geometry still imports, with an empty
// list and material -1.
TEST(ObjMeshTest, MissingMaterialFileImportsWithTheDefaultMaterial) {
    const ObjMesh m = parseOBJ(fixturePath("obj/missing_mtl.obj").c_str(), fixturePath("obj/").c_str());
    EXPECT_TRUE(m.materials.empty());
    const std::vector<MeshRange> expected{{0, 3, -1}};
    EXPECT_EQ(m.ranges, expected);
    EXPECT_EQ(m.positions.size(), 3u);
}

// Without a reader the "mtllib" line has no effect, so the name A stays unknown and its run gets
// -1.
TEST(ObjMeshTest, NoMaterialReaderMeansNoMaterials) {
    std::istringstream obj(std::string("mtllib m.mtl\n") + triangle + "usemtl A\nf 1 2 3\n");
    const ObjMesh m = parseOBJ(obj, nullptr, "plain.obj");
    EXPECT_TRUE(m.materials.empty());
    ASSERT_EQ(m.ranges.size(), 1u);
    EXPECT_EQ(m.ranges[0].material, -1);
}

// 1 - 0.75 = 0.25, while u is kept. These values are exact in binary, which allows the plain ==
// comparison.
TEST(ObjMeshTest, TextureCoordinateIsStoredFlipped) {
    const ObjMesh m = parseText(std::string(triangle) + "vt 0.25 0.75\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\n");
    ASSERT_EQ(m.texCoords.size(), 3u);
    for (const glm::vec2& t : m.texCoords) EXPECT_EQ(t, glm::vec2(0.25f, 0.25f));
}

TEST(ObjMeshTest, VerticesAreTheFilesValuesInFirstSeenOrder) {
    const ObjMesh m = parseText("v 1 2 3\nv 4 5 6\nv 7 8 9\nvn 0 1 0\nvn 1 0 0\nvt 0.5 0.125\n"
                                "f 3/1/2 1/1/1 2/1/1\nf 2/1/1 1/1/1 3/1/2\n");
    // The first face's corners become vertices 0, 1 and 2 in the order they are read, not in the
    // order of the "v" lines. The second face names the same triples backwards, hence 2, 1, 0.
    const std::vector<std::uint32_t> expectedIndices{0, 1, 2, 2, 1, 0};
    EXPECT_EQ(m.indices, expectedIndices);
    const std::vector<glm::vec3> positions{{7, 8, 9}, {1, 2, 3}, {4, 5, 6}};
    const std::vector<glm::vec3> normals{{1, 0, 0}, {0, 1, 0}, {0, 1, 0}};
    EXPECT_EQ(m.positions, positions);
    EXPECT_EQ(m.normals, normals);
    EXPECT_EQ(m.texCoords, std::vector<glm::vec2>(3, glm::vec2(0.5f, 0.875f)));
}

// The expected values encode each element's number: position n is (n, n * n, 0), texture
// coordinate n has u = n, and normal n is (0, 0, n). A corner that resolved to the wrong element
// therefore shows which one it took. The normals are not unit length, so this also checks that the
// importer leaves them unscaled.
TEST(ObjMeshTest, RelativeIndicesCountBackFromTheirOwnLine) {
    const ObjMesh m = parseOBJ(fixturePath("obj/relative_indices.obj").c_str(), fixturePath("obj/").c_str());
    struct Named {
        int position, texCoord, normal; // element numbers, from 1 as in the file
    };
    const Named expected[] = {{2, 2, 3}, {3, 3, 2}, {4, 2, 3}, {4, 3, 5}, {5, 4, 4},
                              {6, 3, 5}, {1, 1, 1}, {3, 4, 3}, {7, 5, 6}};
    ASSERT_EQ(m.indices.size(), std::size(expected));
    for (std::size_t c = 0; c < std::size(expected); ++c) {
        const std::uint32_t v = m.indices[c];
        const float p = float(expected[c].position), t = float(expected[c].texCoord), n = float(expected[c].normal);
        EXPECT_EQ(m.positions[v], glm::vec3(p, p * p, 0.0f)) << "corner " << c;
        EXPECT_EQ(m.texCoords[v], glm::vec2(t, 1.0f)) << "corner " << c;
        EXPECT_EQ(m.normals[v], glm::vec3(0.0f, 0.0f, n)) << "corner " << c;
    }
}

// Sharing works across the whole file, not per shape: shape b adds only position 4 as vertex 3 and
// reuses 1 and 2. Both faces are wound towards +z, so their filled-in normals match; opposite
// windings would keep the vertices apart.
TEST(ObjMeshTest, ShapesShareTheirCommonVertices) {
    const ObjMesh m = parseText(std::string(triangle) + "v 1 1 0\no a\nf 1 2 3\no b\nf 2 4 3\n");
    EXPECT_EQ(m.positions.size(), 4u);
    const std::vector<std::uint32_t> expected{0, 1, 2, 1, 3, 2};
    EXPECT_EQ(m.indices, expected);
    EXPECT_EQ(m.ranges.size(), 2u);
}

// 0 and -0 compare equal but differ in their bits, so a lookup on raw bits would split them.
// Corner 2/2/2 must come back as vertex 0.
TEST(ObjMeshTest, SignedZerosShareOneVertex) {
    const ObjMesh m = parseText("v 0 0 0\nv -0 -0 -0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvn -0 -0 1\nvt 0 0\nvt -0 -0\n"
                                "f 1/1/1 3/1/1 4/1/1\nf 2/2/2 3/1/1 4/1/1\n");
    EXPECT_EQ(m.positions.size(), 3u);
    const std::vector<std::uint32_t> expected{0, 1, 2, 0, 1, 2};
    EXPECT_EQ(m.indices, expected);
}

TEST(ObjMeshTest, KeyUsesTheFilesVNotTheFlippedOne) {
    // 1 - v rounds to 1.0f for both values, yet they are different vertices.
    const ObjMesh m = parseText(std::string(triangle) + "vn 0 0 1\nvt 0 1e-9\nvt 0 2e-9\n"
                                                        "f 1/1/1 2/1/1 3/1/1\nf 1/2/1 2/2/1 3/2/1\n");
    // Three positions times two texture coordinates. Merging by the stored values would leave only
    // 3.
    EXPECT_EQ(m.positions.size(), 6u);
    for (const glm::vec2& t : m.texCoords) EXPECT_EQ(t.y, 1.0f);
}

TEST(ObjMeshTest, CornersWithoutNormalGetTheirFacesNormal) {
    // Counter-clockwise in the xy plane faces +z; the second triangle is
    // wound the other way, the third is degenerate, and in the fourth one
    // corner brings its own normal.
    const ObjMesh m = parseText(std::string(triangle) +
                                "v 2 0 0\nvn 0.6 0.8 0\nf 1 2 3\nf 1 3 2\nf 1 2 4\nf 1 2 3//1\n");
    ASSERT_EQ(m.indices.size(), 12u);
    auto normal = [&](std::size_t corner) { return m.normals[m.indices[corner]]; };
    for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(normal(c), glm::vec3(0, 0, 1));
    for (std::size_t c = 3; c < 6; ++c) EXPECT_EQ(normal(c), glm::vec3(0, 0, -1));
    // Positions 1, 2 and 4 lie on the x axis, so their cross product is zero and has no direction.
    // The result must be a zero vector, where dividing by the length would give NaN.
    for (std::size_t c = 6; c < 9; ++c) EXPECT_EQ(normal(c), glm::vec3(0, 0, 0));
    EXPECT_EQ(normal(9), glm::vec3(0, 0, 1));
    EXPECT_EQ(normal(10), glm::vec3(0, 0, 1));
    EXPECT_EQ(normal(11), glm::vec3(0.6f, 0.8f, 0.0f));
    EXPECT_EQ(m.indices[9], m.indices[0]) << "a filled-in normal is part of the vertex like any other";
    // Two +z corners, two -z corners, three degenerate, one own normal, and
    // positions 1 and 2 with +z again are the same as the first triangle's.
    EXPECT_EQ(m.positions.size(), 3u + 3u + 3u + 1u);
}

// A missing coordinate counts as (0, 0) before the flip, so it is stored as (0, 1), just like an
// explicit "vt 0 0".
TEST(ObjMeshTest, CornersWithoutTextureCoordinateReadAsZero) {
    const ObjMesh m = parseText(std::string(triangle) + "vn 0 0 1\nvt 0 0\nf 1//1 2//1 3/1/1\n");
    EXPECT_EQ(m.positions.size(), 3u);
    for (const glm::vec2& t : m.texCoords) EXPECT_EQ(t, glm::vec2(0.0f, 1.0f));
    // The same corner with and without "vt 0 0" is one vertex.
    const ObjMesh shared = parseText(std::string(triangle) + "vn 0 0 1\nvt 0 0\nf 1//1 2//1 3//1\nf 1/1/1 2/1/1 3/1/1\n");
    EXPECT_EQ(shared.positions.size(), 3u);
}

TEST(ObjMeshTest, FileWithoutFacesGivesAnEmptyMesh) {
    const ObjMesh m = parseText("# nothing but positions\nv 1 2 3\nv 4 5 6\n");
    EXPECT_TRUE(m.positions.empty());
    EXPECT_TRUE(m.indices.empty());
    EXPECT_TRUE(m.ranges.empty());
    // Wholly empty text is valid input too, and must not throw.
    EXPECT_TRUE(parseText("").ranges.empty());
}

// Two different corners whose 32-bit hash_combine keys are equal: a map by
// that key alone would merge them. Found by a birthday search over corners
// (x, y, 0) with integer x and y, which the parser reads exactly.
TEST(ObjMeshTest, CornersWithCollidingKeysStayTwoVertices) {
    // The normal (0, 0, 1) and texture coordinate (0, 0) must match the "vn" and "vt" lines
    // written below, or the collision found would not be one between the imported corners. The
    // cast keeps the low 32 bits where size_t is wider.
    auto key = [](float x, float y) {
        return std::uint32_t(hash_combine(0, x, y, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f));
    };
    std::unordered_map<std::uint32_t, std::uint32_t> seen;
    float ax = 0, ay = 0, bx = 0, by = 0;
    // i packs a grid point: the low 11 bits are x and the rest is y, so 2049 is (1, 1). Below 2^22
    // both stay under 2048. If the keys spread evenly, that many points hold about 2^43 pairs
    // against 2^32 keys, so some 2000 collisions are to be expected and the first comes early.
    for (std::uint32_t i = 1;; ++i) {
        ASSERT_LT(i, 1u << 22) << "no collision found";
        const float x = float(i & 0x7ff), y = float(i >> 11);
        // On a repeated key emplace keeps the old entry and returns it, so it->second is the
        // earlier point with the same key.
        const auto [it, added] = seen.emplace(key(x, y), i);
        if (!added) {
            ax = float(it->second & 0x7ff), ay = float(it->second >> 11), bx = x, by = y;
            break;
        }
    }
    ASSERT_EQ(key(ax, ay), key(bx, by));
    ASSERT_TRUE(ax != bx || ay != by);

    std::ostringstream obj;
    // Whole numbers below 2048 print in full at the stream's default six digits. The third
    // position, with z = 7, lies off the searched grid and only completes the triangle.
    obj << "v " << ax << ' ' << ay << " 0\nv " << bx << ' ' << by << " 0\nv 0.5 0.5 7\nvn 0 0 1\nvt 0 0\n"
        << "f 1/1/1 2/1/1 3/1/1\n";
    const ObjMesh m = parseText(obj.str());
    // A lookup that trusted the key alone would give 2 here.
    ASSERT_EQ(m.positions.size(), 3u);
    EXPECT_EQ(m.positions[0], glm::vec3(ax, ay, 0));
    EXPECT_EQ(m.positions[1], glm::vec3(bx, by, 0));
}

TEST(ObjMeshTest, HashCombineMixesLikeTheBoostRecipe) {
    const std::size_t h1 = std::hash<float>{}(1.5f), h2 = std::hash<float>{}(-2.0f);
    std::size_t seed = 0;
    // While the seed is 0 both shifts add nothing, so the first step gives h1 plus the constant.
    // The second step mixes in that result, which is why swapping the arguments changes the
    // outcome.
    seed ^= h1 + 0x9e3779b9 + (seed << 6) + (seed >> 2);
    seed ^= h2 + 0x9e3779b9 + (seed << 6) + (seed >> 2);
    EXPECT_EQ(hash_combine(0, 1.5f, -2.0f), seed);
    EXPECT_NE(hash_combine(0, -2.0f, 1.5f), seed) << "argument order matters";
    EXPECT_EQ(hash_combine(42), 42u) << "the seed alone is returned unchanged";
    EXPECT_EQ(hash_combine(0, 0.0f), hash_combine(0, -0.0f));
    // Holds where std::hash<float> maps zero to 0, leaving just the constant.
    EXPECT_EQ(hash_combine(0, 0.0f), std::size_t(0x9e3779b9));
}

// `fault` is the complete message after the file name, compared for equality, so any change to the
// importer's wording must be made here as well.
struct ErrorCase {
    const char* name;
    std::string obj;
    std::string fault; // expected after "<file>: "
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class ObjMeshErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ObjMeshErrors, RejectsReferencesOutsideTheFilesArrays) {
    EXPECT_EQ(parseError(GetParam().obj), "broken.obj: " + GetParam().fault);
}

// Faces and shapes are counted from 1, faces anew in each shape: the bad face of 'bad' is the
// fourth in its file but face 3 of its shape. A shape with a name is quoted, one without goes by
// its number. A relative index counts back from the elements read so far, so with three positions
// -3 is the first and -4 falls before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ObjMeshErrors,
    ::testing::Values(
        ErrorCase{"PositionPastTheEnd", std::string(triangle) + "f 1 2 3\nf 1 2 4\n", "face 2 of shape 1 uses position 4 of 3"},
        ErrorCase{"NoPositionsAtAll", "vt 0 0\nf 1/1 1/1 1/1\n", "face 1 of shape 1 uses position 1 of 0"},
        ErrorCase{"RelativePositionBeforeTheFirst", std::string(triangle) + "f -4 -3 -2\n",
                  "face 1 of shape 1 refers to a position before the first"},
        ErrorCase{"NormalPastTheEnd", std::string(triangle) + "vn 0 0 1\no box\nf 1//1 2//1 3//1\nf 1//1 2//2 3//1\n",
                  "face 2 of shape 'box' uses normal 2 of 1"},
        ErrorCase{"NormalsNeverDefined", std::string(triangle) + "f 1//1 2//1 3//1\n", "face 1 of shape 1 uses normal 1 of 0"},
        ErrorCase{"RelativeNormalBeforeTheFirst", std::string(triangle) + "vn 0 0 1\nf 1//-3 2//1 3//1\n",
                  "face 1 of shape 1 refers to a normal before the first"},
        ErrorCase{"TexCoordPastTheEnd", std::string(triangle) + "vt 0 0\nvt 1 1\nf 1/1 2/3 3/2\n",
                  "face 1 of shape 1 uses texture coordinate 3 of 2"},
        ErrorCase{"FaultInALaterShape", std::string(triangle) + "o ok\nf 1 2 3\no bad\nf 1 2 3\nf 3 2 1\nf 1 2 9\n",
                  "face 3 of shape 'bad' uses position 9 of 3"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// The expected text comes from running the parser on the same input, so it need not be copied
// here. The comparison is with the whole message: unlike the importer's own errors, this one gets
// no file name in front.
TEST(ObjMeshTest, ParserFailureCarriesTheParsersTextUnchanged) {
    const std::string obj = std::string(triangle) + "f 0 1 2\n";
    const ParserRead read = parserReadOfText(obj, true);
    // Without a failure and a text from the parser itself, the comparison below would prove
    // nothing.
    ASSERT_FALSE(read.ok);
    ASSERT_FALSE(read.err.empty());
    EXPECT_EQ(parseError(obj), read.err);
}

TEST(ObjMeshTest, MissingFileThrowsNamingIt) {
    const std::string path = fixturePath("obj/no_such_file.obj");
    try {
        parseOBJ(path.c_str(), fixturePath("obj/").c_str());
        // Returns from the test at once, so a missing file that imports silently cannot pass.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr(path));
    }
}

} // namespace
