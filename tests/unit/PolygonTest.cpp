// Polygons cut into triangles: whole n-gons from fixture files through the
// importer, and the triangulator's defined result for quads, degenerate and
// self-intersecting outlines.

#include "ObjMesh.h"
#include "ParserRead.h"
#include "Polygon.h"

#include "QuadraticPolygon.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

void PrintTo(const CornerTriangle& t, std::ostream* os) { *os << "(" << t[0] << " " << t[1] << " " << t[2] << ")"; }

namespace {

// Twice the vector area of a closed outline.
glm::dvec3 areaVector(const std::vector<glm::vec3>& p) {
    glm::dvec3 n(0.0);
    for (std::size_t i = 1; i + 1 < p.size(); ++i)
        n += glm::cross(glm::dvec3(p[i]) - glm::dvec3(p[0]), glm::dvec3(p[i + 1]) - glm::dvec3(p[0]));
    return n;
}

double signedArea(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::dvec3& unitNormal) {
    return 0.5 * glm::dot(unitNormal, glm::cross(glm::dvec3(b) - glm::dvec3(a), glm::dvec3(c) - glm::dvec3(a)));
}

// The three corner numbers come round the polygon in its own order.
bool inTurningOrder(const CornerTriangle& t) {
    return (t[0] < t[1] && t[1] < t[2]) || (t[1] < t[2] && t[2] < t[0]) || (t[2] < t[0] && t[0] < t[1]);
}

// What every outline gets: n - 2 triangles over its own corners, each in the
// polygon's turning order, and every corner used.
void expectWholeCut(const std::vector<CornerTriangle>& triangles, std::size_t n) {
    ASSERT_EQ(triangles.size(), n >= 3 ? n - 2 : 0);
    std::set<std::uint32_t> used;
    for (const CornerTriangle& t : triangles) {
        for (std::uint32_t c : t) {
            ASSERT_LT(c, n);
            used.insert(c);
        }
        EXPECT_TRUE(inTurningOrder(t)) << ::testing::PrintToString(t);
    }
    EXPECT_EQ(used.size(), n >= 3 ? n : 0) << "corners left out";
}

// Each fixture is one face over all its positions, in file order.
struct FixtureCase {
    const char* file;
    std::size_t corners;
    glm::vec3 unitNormal; // the side it turns counter-clockwise about
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.file; }

class PolygonFixtures : public ::testing::TestWithParam<FixtureCase> {};

// The star's plane: z = 0 turned 35 degrees about x, then 20 about z.
glm::vec3 starNormal() {
    const float a = glm::radians(35.0f), b = glm::radians(20.0f);
    return glm::vec3(std::sin(b) * std::sin(a), -std::cos(b) * std::sin(a), std::cos(a));
}

TEST_P(PolygonFixtures, ImportWholeWithoutOverlapAndFacingTheirNormal) {
    const FixtureCase& c = GetParam();
    const std::string path = fixturePath(std::string("obj/") + c.file);
    const ObjMesh m = parseOBJ(path.c_str(), fixturePath("obj/").c_str());
    const ParserRead read = parserReadOfFile(path, nullptr, false);
    ASSERT_TRUE(read.ok);
    const tinyobj::attrib_t& attrib = read.parse.attrib;
    std::vector<glm::vec3> outline;
    for (std::size_t i = 0; i + 2 < attrib.vertices.size(); i += 3)
        outline.emplace_back(attrib.vertices[i], attrib.vertices[i + 1], attrib.vertices[i + 2]);
    ASSERT_EQ(outline.size(), c.corners);
    const glm::dvec3 area = areaVector(outline);
    ASSERT_NEAR(glm::dot(glm::normalize(area), glm::dvec3(c.unitNormal)), 1.0, 1e-6) << "the fixture's own claim";

    ASSERT_EQ(m.indices.size(), 3 * (c.corners - 2));
    std::vector<CornerTriangle> triangles;
    double sum = 0.0, smallest = std::numeric_limits<double>::max();
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
        CornerTriangle corners{};
        for (std::size_t k = 0; k < 3; ++k) {
            const auto at = std::find(outline.begin(), outline.end(), m.positions[m.indices[t + k]]);
            ASSERT_NE(at, outline.end());
            corners[k] = std::uint32_t(at - outline.begin());
        }
        triangles.push_back(corners);
        const double a = signedArea(outline[corners[0]], outline[corners[1]], outline[corners[2]], c.unitNormal);
        sum += std::abs(a);
        smallest = std::min(smallest, a);
    }
    expectWholeCut(triangles, c.corners);
    EXPECT_GT(smallest, 0.0) << "every triangle faces the polygon's side and has an area";
    EXPECT_NEAR(sum, 0.5 * glm::length(area), 1e-5 * sum) << "covers the polygon once: nothing lost, nothing twice";
    if (attrib.normals.empty()) {
        for (const glm::vec3& n : m.normals) EXPECT_NEAR(glm::dot(n, c.unitNormal), 1.0f, 1e-5f);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PolygonFixtures,
                         ::testing::Values(FixtureCase{"concave_star.obj", 18, starNormal()},
                                           FixtureCase{"collinear_corners.obj", 12, glm::vec3(0, 0, 1)},
                                           FixtureCase{"long_polygon.obj", 300, glm::vec3(0, 1, 0)}),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                             std::string name = info.param.file;
                             name.resize(name.find('.'));
                             name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
                             return name;
                         });

// The parser counts a face's corners in eight bits; read from a stream, the
// long face is counted again from the stream itself.
TEST(PolygonTest, AFaceOfMoreThan255CornersReadsTheSameFromAStream) {
    const std::string path = fixturePath("obj/long_polygon.obj");
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    const ObjMesh fromFile = parseOBJ(path.c_str(), fixturePath("obj/").c_str());
    std::istringstream stream("# a line before\n" + text.str());
    stream.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    const ObjMesh fromStream = parseOBJ(stream, nullptr, "long.obj");
    EXPECT_EQ(fromStream.indices.size(), 3u * 298u);
    EXPECT_EQ(fromStream.indices, fromFile.indices);
    EXPECT_EQ(fromStream.positions, fromFile.positions);
}

// Reads a string and cannot seek.
class ForwardOnly : public std::streambuf {
public:
    explicit ForwardOnly(std::string text) : text(std::move(text)) { setg(&this->text[0], &this->text[0], &this->text[0] + this->text.size()); }

private:
    std::string text;
};

TEST(PolygonTest, AFaceOfMoreThan255CornersFromAStreamThatCannotSeekBackIsRefused) {
    std::ifstream file(fixturePath("obj/long_polygon.obj"));
    std::stringstream text;
    text << file.rdbuf();
    ForwardOnly buffer(text.str());
    std::istream stream(&buffer);
    try {
        parseOBJ(stream, nullptr, "long.obj");
        FAIL() << "imported";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "long.obj: cannot count the corners of its faces of 256 or more");
    }
    std::istringstream shortFaces("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
    ForwardOnly quad(shortFaces.str());
    std::istream quadStream(&quad);
    EXPECT_EQ(parseOBJ(quadStream, nullptr, "quad.obj").indices.size(), 6u) << "shorter faces never read twice";
}

// What the parser has read, cut by the parser or not: the same mesh as
// parseOBJ, since quads are split as the parser splits them.
TEST(PolygonTest, TheParsersResultBuildsTheSameMeshWhetherItCutTheQuadsOrNot) {
    // Skewed quads, so that the shorter diagonal is 0-2 in one, 1-3 in the other.
    const std::string quads = "v 0 0 0\nv 1 0 0\nv 1.5 1 0\nv 0.5 1 0\nv 3 0 0\nv 4 0 0\nv 3.5 1 0\nv 2.5 1 0\n"
                              "f 1 2 3 4\nf 5 6 7 8\n";
    std::istringstream text(quads);
    const ObjMesh parsed = parseOBJ(text, nullptr, "quads.obj");
    EXPECT_EQ(parsed.indices, (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 4, 6, 7}));
    for (bool parserTriangulates : {true, false}) {
        const ParserRead again = parserReadOfText(quads, parserTriangulates);
        ASSERT_TRUE(again.ok);
        const ObjParse& p = again.parse;
        const ObjMesh built = buildObjMesh(p.attrib, p.shapes, p.materials, "quads.obj");
        EXPECT_EQ(built.indices, parsed.indices) << parserTriangulates;
        EXPECT_EQ(built.positions, parsed.positions);
    }
}

struct OutlineCase {
    const char* name;
    std::vector<glm::vec3> corners;
    // The exact triangles, where they are the point of the case.
    std::vector<CornerTriangle> triangles;
    // Simple outlines, however degenerate: the triangles cover the polygon
    // once (their areas add up to its area, none turned over).
    bool keepsArea;
};

void PrintTo(const OutlineCase& c, std::ostream* os) { *os << c.name; }

class PolygonOutlines : public ::testing::TestWithParam<OutlineCase> {};

TEST_P(PolygonOutlines, AlwaysGiveNMinusTwoTrianglesInTheirTurningOrder) {
    const OutlineCase& c = GetParam();
    PolygonTriangulator triangulator;
    std::vector<CornerTriangle> out;
    triangulator.triangulate(c.corners, out);
    expectWholeCut(out, c.corners.size());
    if (!c.triangles.empty()) {
        EXPECT_EQ(out, c.triangles);
    }
    EXPECT_EQ(out, quadraticTriangulate(c.corners)) << "the same as rescanning every corner for each cut";
    if (c.keepsArea) {
        const glm::dvec3 area = areaVector(c.corners);
        const glm::dvec3 unit = glm::normalize(area);
        double sum = 0.0;
        for (const CornerTriangle& t : out) {
            const double a = signedArea(c.corners[t[0]], c.corners[t[1]], c.corners[t[2]], unit);
            EXPECT_GE(a, -1e-9) << "turned over: " << ::testing::PrintToString(t);
            sum += std::abs(a);
        }
        EXPECT_NEAR(sum, 0.5 * glm::length(area), 1e-6);
    }

    std::vector<CornerTriangle> again;
    triangulator.triangulate(c.corners, again);
    EXPECT_EQ(again, out) << "the working space carries nothing over";
}

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, PolygonOutlines,
    ::testing::Values(
        OutlineCase{"Triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, true},
        OutlineCase{"TwoCornersGiveNothing", {{0, 0, 0}, {1, 0, 0}}, {}, false},
        // Quads: the parser's choice, the shorter diagonal, 1-3 on a tie.
        OutlineCase{"QuadShorter02", {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}, true},
        OutlineCase{"QuadShorter13", {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {{0, 1, 3}, {1, 2, 3}}, true},
        OutlineCase{"SquareTieTakes13", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 3}, {1, 2, 3}}, true},
        // Concave at corner 1: the shorter diagonal 0-2 runs outside.
        OutlineCase{"ConcaveQuadCutFromItsInnerCorner",
                    {{0, 0, 0}, {1, 0.9f, 0}, {2, 0, 0}, {1, 3, 0}},
                    {{0, 1, 3}, {1, 2, 3}},
                    true},
        OutlineCase{"ConcaveQuadAtCorner0",
                    {{1, 0.9f, 0}, {2, 0, 0}, {1, 3, 0}, {0, 0, 0}},
                    {{0, 1, 2}, {0, 2, 3}},
                    true},
        // Out of its plane, with the halves along its shorter diagonal 94
        // degrees apart (a quad of a monkey head as a modeller wrote it).
        OutlineCase{"TwistedQuadKeepsTheShorterDiagonal",
                    {{0.611039f, 0.135962f, -0.025914f},
                     {0.567289f, 0.053931f, -0.140757f},
                     {0.600101f, 0.114087f, -0.140757f},
                     {0.583695f, 0.141431f, -0.135289f}},
                    {{0, 1, 3}, {1, 2, 3}},
                    false},
        // Self-intersecting: both cuts turn one half over; the parser's stays.
        OutlineCase{"BowtieQuad", {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 3}, {1, 2, 3}}, false},
        OutlineCase{"ConvexHexagonIsTheFanFromCorner0",
                    {{2, 0, 0}, {1, 1.7f, 0}, {-1, 1.7f, 0}, {-2, 0, 0}, {-1, -1.7f, 0}, {1, -1.7f, 0}},
                    {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}},
                    true},
        // Corner 1 is reflex: the first ear is at corner 2, and the cut keeps
        // its place there.
        OutlineCase{"ConcavePentagon",
                    {{0, 0, 0}, {2, 1, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}},
                    {{1, 2, 3}, {1, 3, 4}, {0, 1, 4}},
                    true},
        OutlineCase{"ClockwiseSeenFromZIsCutTheSame",
                    {{0, 0, 0}, {0, 3, 0}, {4, 3, 0}, {4, 0, 0}, {2, 1, 0}},
                    {{0, 1, 2}, {2, 3, 4}, {0, 2, 4}},
                    true},
        // Degenerate outlines.
        OutlineCase{"CollinearCornersOnEveryEdge",
                    {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}, {0, 2, 0}, {0, 1, 0}},
                    {},
                    true},
        OutlineCase{"RepeatedCorners",
                    {{0, 0, 0}, {0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}},
                    {},
                    true},
        OutlineCase{"SpikeOutAndBack",
                    {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {4, 1, 0}, {2, 1, 0}, {2, 2, 0}, {0, 2, 0}},
                    {},
                    true},
        OutlineCase{"AllCornersInLineAreTheFan",
                    {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}},
                    {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}},
                    false},
        OutlineCase{"AllCornersAtOnePointAreTheFan",
                    {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
                    {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}},
                    false},
        OutlineCase{"FigureEightOfNoNetAreaIsTheFan",
                    {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}, {1, 0, 0}, {0, 1, 0}},
                    {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}},
                    false},
        OutlineCase{"NaNCornerIsTheFan",
                    {{0, 0, 0}, {1, 0, 0}, {nan, 1, 0}, {1, 1, 0}, {0, 1, 0}},
                    {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}},
                    false},
        OutlineCase{"InfiniteCornerIsTheFan",
                    {{0, 0, 0}, {1, 0, 0}, {inf, 1, 0}, {1, 1, 0}, {0, 1, 0}},
                    {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}},
                    false},
        // Self-intersecting outlines.
        OutlineCase{"Pentagram",
                    {{0, 1, 0}, {0.59f, -0.81f, 0}, {-0.95f, 0.31f, 0}, {0.95f, 0.31f, 0}, {-0.59f, -0.81f, 0}},
                    {},
                    false},
        OutlineCase{"OutlineCrossingItselfTwice",
                    {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {1, 4, 0}, {1, -1, 0}, {3, -1, 0}, {3, 5, 0}, {0, 5, 0}},
                    {},
                    false}),
    [](const ::testing::TestParamInfo<OutlineCase>& info) { return std::string(info.param.name); });

// A long outline that is nothing but the same square walked again and again,
// as exporters have written: n - 2 triangles, in time.
TEST(PolygonTest, TheSameSquareWalkedAThousandTimesIsCutWhole) {
    const std::vector<glm::vec3> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    std::vector<glm::vec3> corners;
    for (int i = 0; i < 1000; ++i) corners.insert(corners.end(), square.begin(), square.end());
    PolygonTriangulator triangulator;
    std::vector<CornerTriangle> out;
    triangulator.triangulate(corners, out);
    expectWholeCut(out, corners.size());
    EXPECT_EQ(out, quadraticTriangulate(corners));
}

// Every face of five corners or more in an OBJ file, as positions: "v" and
// "f" lines only, relative indices resolved, faces with an index outside
// the positions left out.
std::vector<std::vector<glm::vec3>> longFacesOf(const std::string& path) {
    std::ifstream file(path);
    std::vector<glm::vec3> positions;
    std::vector<std::vector<glm::vec3>> faces;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "v") {
            glm::vec3 p(0.0f);
            words >> p.x >> p.y >> p.z;
            positions.push_back(p);
        } else if (kind == "f") {
            std::vector<glm::vec3> face;
            bool whole = true;
            for (std::string corner; words >> corner;) {
                const long index = std::strtol(corner.c_str(), nullptr, 10);
                const long at = index < 0 ? long(positions.size()) + index : index - 1;
                whole = whole && at >= 0 && at < long(positions.size());
                if (whole) face.push_back(positions[std::size_t(at)]);
            }
            if (whole && face.size() >= 5) faces.push_back(std::move(face));
        }
    }
    return faces;
}

std::vector<std::string> objFilesUnder(const std::string& root) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == ".obj") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

void expectCutAsByRescanning(const std::vector<std::string>& files, std::size_t& polygons) {
    PolygonTriangulator triangulator;
    for (const std::string& file : files) {
        std::size_t faceNo = 0;
        for (const std::vector<glm::vec3>& face : longFacesOf(file)) {
            std::vector<CornerTriangle> out;
            triangulator.triangulate(face, out);
            ASSERT_EQ(out, quadraticTriangulate(face)) << file << ", face " << faceNo << " of " << face.size() << " corners";
            ++faceNo;
            ++polygons;
        }
    }
}

// The cutter keeps the triangles it always gave, so counts and pictures stay.
TEST(PolygonTest, EveryLongFaceOfTheFixturesAndModelsIsCutAsByRescanning) {
    std::size_t polygons = 0;
    expectCutAsByRescanning(objFilesUnder(fixturePath("obj")), polygons);
    expectCutAsByRescanning(objFilesUnder(sourcePath("resources")), polygons);
    EXPECT_GE(polygons, 3u) << "the fixtures' long faces were read";
}

TEST(PolygonTest, EveryLongFaceOfTheSharedFilesIsCutAsByRescanning) {
    if (!sharedTestdataAvailable()) GTEST_SKIP() << "no shared test data beside the checkout";
    std::size_t polygons = 0;
    expectCutAsByRescanning(objFilesUnder(sharedTestdataPath("obj")), polygons);
    expectCutAsByRescanning(objFilesUnder(sharedTestdataPath("scenes")), polygons);
    EXPECT_GT(polygons, 0u);
}

// Outlines of every kind at random: simple and star-shaped, on a coarse
// grid (corners repeated, in line, crossing), and out of any plane.
std::vector<glm::vec3> randomOutline(std::mt19937& random, int kind) {
    const int n = 5 + int(random() % 60);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<glm::vec3> corners;
    for (int i = 0; i < n; ++i) {
        if (kind == 0) {
            const float angle = 6.2831853f * (float(i) + 0.8f * unit(random)) / float(n), radius = 0.2f + unit(random);
            corners.emplace_back(radius * std::cos(angle), radius * std::sin(angle), 0.0f);
        } else if (kind == 1) {
            corners.emplace_back(float(random() % 5), float(random() % 5), 0.0f);
        } else {
            const float angle = 6.2831853f * float(i) / float(n);
            corners.emplace_back(std::cos(angle), std::sin(angle), 0.3f * unit(random) + 0.5f * (kind == 3) * unit(random));
        }
    }
    return corners;
}

// A comb of 3 to 40 teeth of random widths, gaps and heights standing on a
// bar, turned a random angle in its plane: every gap's foot is a pair of
// reflex corners, so the cutter's tree of corners that might block an ear
// is searched and pruned all the way down.
std::vector<glm::vec3> randomComb(std::mt19937& random) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int teeth = 3 + int(random() % 38);
    std::vector<glm::vec2> outline{{0.0f, -0.2f - unit(random)}};
    float x = 0.0f;
    std::vector<glm::vec2> top;
    for (int t = 0; t < teeth; ++t) {
        const float left = x, right = x + 0.05f + unit(random), height = 0.1f + 2.0f * unit(random);
        top.insert(top.end(), {{left, 0.0f}, {left, height}, {right, height}, {right, 0.0f}});
        x = right + 0.05f + unit(random);
    }
    outline.emplace_back(top.back().x, outline[0].y);
    outline.insert(outline.end(), top.rbegin(), top.rend());
    const float turn = 6.2831853f * unit(random), c = std::cos(turn), s = std::sin(turn);
    std::vector<glm::vec3> corners;
    for (const glm::vec2& p : outline) corners.emplace_back(c * p.x - s * p.y, s * p.x + c * p.y, 0.0f);
    return corners;
}

TEST(PolygonTest, RandomCombsAreCutAsByRescanning) {
    std::mt19937 random(33);
    PolygonTriangulator triangulator;
    for (int round = 0; round < 3000; ++round) {
        const std::vector<glm::vec3> corners = randomComb(random);
        std::vector<CornerTriangle> out;
        triangulator.triangulate(corners, out);
        expectWholeCut(out, corners.size());
        ASSERT_EQ(out, quadraticTriangulate(corners)) << "comb " << round << " of " << corners.size() << " corners";
    }
}

TEST(PolygonTest, RandomOutlinesOfEveryKindAreCutAsByRescanning) {
    std::mt19937 random(25);
    PolygonTriangulator triangulator;
    for (int round = 0; round < 1500; ++round) {
        const std::vector<glm::vec3> corners = randomOutline(random, round % 4);
        std::vector<CornerTriangle> out;
        triangulator.triangulate(corners, out);
        expectWholeCut(out, corners.size());
        ASSERT_EQ(out, quadraticTriangulate(corners)) << "round " << round << ", kind " << round % 4;
    }
}

// One OBJ face of n corners: a concave star (every other corner pulled in),
// or a square walked round again and again.
std::string longFaceObj(int n, bool star) {
    std::ostringstream obj;
    for (int i = 0; i < n; ++i) {
        const double angle = 6.283185307179586 * i / n, radius = i % 2 == 0 ? 1.0 : 0.6;
        if (star) obj << "v " << radius * std::cos(angle) << ' ' << radius * std::sin(angle) << " 0\n";
        else obj << "v " << ((i + 1) % 4 / 2) << ' ' << (i % 4 / 2) << " 0\n";
    }
    obj << 'f';
    for (int i = 1; i <= n; ++i) obj << ' ' << i;
    obj << '\n';
    return obj.str();
}

double secondsToImport(const std::string& obj, int times) {
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < times; ++i) {
        std::istringstream text(obj);
        const auto start = std::chrono::steady_clock::now();
        const ObjMesh m = parseOBJ(text, nullptr, "long.obj");
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        EXPECT_EQ(m.indices.size(), 3u * (std::count(obj.begin(), obj.end(), 'v') - 2));
    }
    return best;
}

// A hundred times the corners cost about a hundred times the time, not the
// ten thousand or million times of rescanning the corners for every cut.
// (A ratio within one run, so that the machine's speed and load cancel.)
TEST(PolygonTest, AFaceOfAHundredThousandCornersImportsAtAboutAHundredTimesTheCostOfOneOfAThousand) {
    for (bool star : {true, false}) {
        const double small = secondsToImport(longFaceObj(1000, star), 20);
        const double large = secondsToImport(longFaceObj(100000, star), 2);
        EXPECT_LT(large / small, 1000.0) << (star ? "star" : "square walked round") << ": 1,000 corners " << small
                                         << " s, 100,000 corners " << large << " s";
    }
}

} // namespace
