// Hostile and broken OBJ/MTL files through the importer's CPU half: each
// either imports with a documented fallback or is refused with a
// std::runtime_error that says what is wrong. None may crash. docs/reliability.md's
// table of bad input lists the same cases.

#include "ObjMesh.h"

#include "TestPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

// A real image, as a file a user might pick by mistake.
std::string pngBytes() { return fileBytes(sourcePath("resources/textures/blob_diffuse.png")); }

// One scratch directory per process; the OBJ under test is written as
// bad.obj, with `mtl` beside it as bad.mtl.
class Scratch {
public:
    std::string path(const std::string& name) const { return dir.file(name); }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir.path / name, std::ios::binary) << bytes;
    }

private:
    const ScratchDir dir{"deferred-bad-input"};
};

enum class Mtl { none, missing, empty, directory, image };

struct ObjCase {
    const char* name;
    std::string obj; // written as bad.obj; unused for the two cases below
    bool objMissing = false;
    bool objIsDirectory = false;
    Mtl mtl = Mtl::none;
    // Expected: a refusal whose message holds every part ("{path}" stands for
    // the OBJ's path), or an import of this many vertices and indices.
    std::vector<std::string> error;
    std::size_t vertices = 0, indices = 0;
};

void PrintTo(const ObjCase& c, std::ostream* os) { *os << c.name; }

class BadObj : public ::testing::TestWithParam<ObjCase> {};

std::string expand(std::string s, const std::string& path) {
    const std::string key = "{path}";
    const auto at = s.find(key);
    return at == std::string::npos ? s : s.replace(at, key.size(), path);
}

TEST_P(BadObj, IsRefusedWithItsFaultOrImportsWithTheFallback) {
    const ObjCase& c = GetParam();
    Scratch scratch;
    const std::string obj = scratch.path("bad.obj");
    if (c.objIsDirectory)
        fs::create_directories(obj);
    else if (!c.objMissing)
        scratch.write("bad.obj", c.obj);
    switch (c.mtl) {
    case Mtl::none:
    case Mtl::missing: break;
    case Mtl::empty: scratch.write("bad.mtl", ""); break;
    case Mtl::directory: fs::create_directories(scratch.path("bad.mtl")); break;
    case Mtl::image: scratch.write("bad.mtl", pngBytes()); break;
    }
    const std::string dir = scratch.path("");

    if (!c.error.empty()) {
        try {
            parseOBJ(obj.c_str(), dir.c_str());
            FAIL() << "imported; expected a refusal";
        } catch (const std::runtime_error& e) {
            for (const std::string& part : c.error) EXPECT_THAT(e.what(), HasSubstr(expand(part, obj)));
        }
        return;
    }
    ObjMesh mesh;
    ASSERT_NO_THROW(mesh = parseOBJ(obj.c_str(), dir.c_str()));
    EXPECT_EQ(mesh.positions.size(), c.vertices);
    EXPECT_EQ(mesh.indices.size(), c.indices);
    // A library that opens but names no material still gives the parser's one
    // unnamed material, which no "usemtl" line can select.
    if (c.mtl != Mtl::none) {
        for (const MeshRange& r : mesh.ranges) EXPECT_EQ(r.material, -1) << "faces fall back to the default material";
    }
}

const std::string withLibrary = "mtllib bad.mtl\n" + triangle + "usemtl skin\nf 1 2 3\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, BadObj,
    ::testing::Values(
        ObjCase{"MissingFile", "", true, false, Mtl::none, {"Cannot open file", "{path}"}},
        ObjCase{"Directory", "", false, true, Mtl::none, {"{path}: is a directory"}},
        ObjCase{"EmptyFile", "", false, false, Mtl::none, {}, 0, 0},
        ObjCase{"ImageBytes", pngBytes(), false, false, Mtl::none, {}, 0, 0},
        ObjCase{"TruncatedInAFace", triangle + "f 1 2 3\nf 1 2", false, false, Mtl::none, {}, 3, 3},
        ObjCase{"TruncatedInANumber", triangle + "f 1 2 3\nv 0.5 0.", false, false, Mtl::none, {}, 3, 3},
        ObjCase{"IndexPastTheEnd", triangle + "f 1 2 9\n", false, false, Mtl::none,
                {"{path}: face 1 of shape 1 uses position 9 of 3"}},
        ObjCase{"IndexPastIntMax", triangle + "f 1 2 99999999999\n", false, false, Mtl::none,
                {"{path}: face 1 of shape 1 uses position"}},
        ObjCase{"IndexZero", triangle + "f 0 1 2\n", false, false, Mtl::none,
                {"zero value for face index", "line 4"}},
        ObjCase{"NegativeIndexBeforeTheFirst", triangle + "f -1 -2 -4\n", false, false, Mtl::none,
                {"{path}: face 1 of shape 1 refers to a position before the first"}},
        ObjCase{"NormalPastTheEnd", triangle + "vn 0 0 1\nf 1//1 2//2 3//1\n", false, false, Mtl::none,
                {"{path}: face 1 of shape 1 uses normal 2 of 1"}},
        ObjCase{"TexCoordNeverDefined", triangle + "f 1/1 2/1 3/1\n", false, false, Mtl::none,
                {"{path}: face 1 of shape 1 uses texture coordinate 1 of 0"}},
        ObjCase{"FaceOfOneCorner", triangle + "f 1\nf 1 2 3\n", false, false, Mtl::none, {}, 3, 3},
        ObjCase{"FaceOfTwoCorners", triangle + "f 1 2\nf 1 2 3\n", false, false, Mtl::none, {}, 3, 3},
        ObjCase{"OnlyFacesOfFewerThanThreeCorners", triangle + "f 1\nf 2 3\n", false, false, Mtl::none, {}, 0, 0},
        ObjCase{"ExponentPastIntMax", "v 1e2147483648 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", false, false, Mtl::none,
                {}, 3, 3},
        ObjCase{"SkinWeightJointPastIntMax", "vw 1 9E9\n" + triangle + "f 1 2 3\n", false, false, Mtl::none, {}, 3,
                3},
        ObjCase{"MissingMtl", withLibrary, false, false, Mtl::missing, {}, 3, 3},
        ObjCase{"EmptyMtl", withLibrary, false, false, Mtl::empty, {}, 3, 3},
        ObjCase{"MtlIsADirectory", withLibrary, false, false, Mtl::directory, {}, 3, 3},
        ObjCase{"MtlIsAnImage", withLibrary, false, false, Mtl::image, {}, 3, 3}),
    [](const ::testing::TestParamInfo<ObjCase>& info) { return std::string(info.param.name); });

// Coordinates beyond float range arrive as infinities (the parser reads no
// "nan" or "inf" words; they become 0). They are kept as they are, but a face
// normal made from them would be NaN or infinite, so such faces get none.
TEST(BadObjCoordinates, NonFiniteCornersKeepTheirValuesAndGetANullFaceNormal) {
    struct Case {
        const char* name;
        std::string obj;
        glm::vec3 first; // the first vertex's position
    };
    const float inf = INFINITY;
    const Case cases[] = {
        {"OneInfinite", "v 1e400 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", {inf, 0, 0}},
        {"OppositeInfinities", "v 1e400 0 0\nv -1e400 0 0\nv 0 1 0\nf 1 2 3\n", {inf, 0, 0}},
        {"InfiniteAfterScaling", "v 1e30 1e30 0\nv -1e30 1e30 0\nv 0 -1e30 0\nf 1 2 3\n", {1e30f, 1e30f, 0}},
        {"WordsReadAsZero", "v nan inf 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.obj);
        const ObjMesh mesh = parseOBJ(in, nullptr, "coords.obj");
        ASSERT_EQ(mesh.positions.size(), 3u);
        EXPECT_EQ(mesh.positions[0], c.first);
        for (const glm::vec3& n : mesh.normals) {
            EXPECT_FALSE(std::isnan(n.x) || std::isnan(n.y) || std::isnan(n.z)) << "a NaN normal would blacken lighting";
            EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
        }
    }
}

// The fuzzer's committed corpus (its seeds and every input that once made it
// fail), replayed through the same split of OBJ and MTL text, so that the
// regressions are caught even where the fuzzer cannot be built.
TEST(FuzzCorpus, EveryInputImportsOrIsRefusedWithAMessage) {
    const std::string separator = "\n#MTL\n";
    std::size_t inputs = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(sourcePath("fuzz/corpus"))) {
        const std::string input = fileBytes(entry.path().string());
        SCOPED_TRACE(entry.path().filename().string());
        const std::size_t cut = input.find(separator);
        std::istringstream obj(input.substr(0, cut));
        std::istringstream mtl(cut == std::string::npos ? "" : input.substr(cut + separator.size()));
        tinyobj::MaterialStreamReader reader(mtl);
        try {
            const ObjMesh mesh = parseOBJ(obj, &reader, "corpus.obj");
            for (std::uint32_t i : mesh.indices) ASSERT_LT(i, mesh.positions.size());
        } catch (const std::runtime_error& e) {
            EXPECT_STRNE(e.what(), "");
        }
        ++inputs;
    }
    EXPECT_GT(inputs, 0u) << "the corpus directory is empty";
}

} // namespace
