// The OBJ parse in chunks on worker threads against one parse of the whole
// file: the same attributes, shapes, materials and mesh, wherever the cuts
// fall, for small texts that put them at awkward places and for every
// shared real file.

#include "ObjChunks.h"
#include "ObjMesh.h"
#include "ParserRead.h"

#include "RefusingThreads.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

// Serves MTL texts by file name, a fresh stream per request; other names
// are missing files.
class Libraries : public tinyobj::MaterialReader {
public:
    explicit Libraries(std::map<std::string, std::string> files) : files(std::move(files)) {}

    // A name not in the map returns false and leaves the lists untouched. LoadMtl appends to what
    // earlier libraries put there, so the order of requests decides the material numbers.
    bool operator()(const std::string& name, std::vector<tinyobj::material_t>* materials,
                    std::map<std::string, int>* names, std::string* warn, std::string* err) override {
        const auto file = files.find(name);
        if (file == files.end()) return false;
        std::istringstream in(file->second);
        tinyobj::LoadMtl(names, materials, &in, warn, err);
        return true;
    }

private:
    std::map<std::string, std::string> files;
};


// Byte for byte, so that -0 and +0 or two NaNs are told apart as a file
// would tell them apart.
template <typename T> bool sameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    // The sizes are compared first, so memcmp stays within both buffers, and the empty case
    // returns before it could be handed a null pointer. T must have no padding, whose bytes could
    // differ between equal values.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// The form of std::equal that takes both ends also fails on different lengths, so no separate size
// check is needed.
bool sameCorners(const std::vector<tinyobj::index_t>& a, const std::vector<tinyobj::index_t>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const tinyobj::index_t& x, const tinyobj::index_t& y) {
        return x.vertex_index == y.vertex_index && x.normal_index == y.normal_index &&
               x.texcoord_index == y.texcoord_index;
    });
}

// The parser keeps the corners of lines and points outside the mesh, so a shape made only of those
// has no indices here.
bool hasFaces(const tinyobj::shape_t& s) { return !s.mesh.indices.empty(); }

// The shapes up to the last one with faces. After it, the whole parse may
// keep a shape of nothing the mesh reads (faces of fewer than three
// corners, a point statement without corners), which the chunks drop.
std::vector<tinyobj::shape_t> throughLastFaces(const std::vector<tinyobj::shape_t>& shapes) {
    // The search runs backwards, and base() is the position just after the shape found. With faces
    // in shapes 0 and 2 of four, the search stops at 2 and base() is 3, so shapes 0 to 2 are kept,
    // shape 1 included. Without any faces it is begin() and the result is empty.
    const auto last = std::find_if(shapes.rbegin(), shapes.rend(), hasFaces);
    return std::vector<tinyobj::shape_t>(shapes.begin(), last.base());
}

void expectSameParse(const ObjParse& whole, const ObjParse& chunked) {
    EXPECT_TRUE(sameBytes(whole.attrib.vertices, chunked.attrib.vertices)) << "positions";
    EXPECT_TRUE(sameBytes(whole.attrib.normals, chunked.attrib.normals)) << "normals";
    EXPECT_TRUE(sameBytes(whole.attrib.texcoords, chunked.attrib.texcoords)) << "texture coordinates";
    const std::vector<tinyobj::shape_t> a = throughLastFaces(whole.shapes), b = throughLastFaces(chunked.shapes);
    // The loop below indexes both lists by the size of one, so a difference must stop here. The
    // assertion leaves only this function; the caller goes on with its next count of chunks or
    // threads.
    ASSERT_EQ(a.size(), b.size()) << "shapes";
    for (std::size_t s = 0; s < a.size(); ++s) {
        SCOPED_TRACE("shape " + std::to_string(s + 1));
        EXPECT_EQ(a[s].name, b[s].name);
        EXPECT_TRUE(sameCorners(a[s].mesh.indices, b[s].mesh.indices)) << "corners";
        EXPECT_EQ(a[s].mesh.num_face_vertices, b[s].mesh.num_face_vertices);
        EXPECT_EQ(a[s].mesh.material_ids, b[s].mesh.material_ids);
    }
    for (std::size_t s = a.size(); s < chunked.shapes.size(); ++s) EXPECT_FALSE(hasFaces(chunked.shapes[s]));
    ASSERT_EQ(whole.materials.size(), chunked.materials.size()) << "materials";
    for (std::size_t m = 0; m < whole.materials.size(); ++m) {
        EXPECT_EQ(whole.materials[m].name, chunked.materials[m].name);
        // The two materials called red in a.mtl differ in this component, 1 against 0.5, so
        // swapping them would show even though their names agree.
        EXPECT_EQ(whole.materials[m].diffuse[0], chunked.materials[m].diffuse[0]);
        EXPECT_EQ(whole.materials[m].diffuse_texname, chunked.materials[m].diffuse_texname);
    }
}

void expectSameMesh(const ObjMesh& a, const ObjMesh& b) {
    EXPECT_TRUE(sameBytes(a.positions, b.positions)) << "positions";
    EXPECT_TRUE(sameBytes(a.normals, b.normals)) << "normals";
    EXPECT_TRUE(sameBytes(a.texCoords, b.texCoords)) << "texture coordinates";
    // Exact order matters too: the same triangles in another sequence, or vertices numbered
    // differently, count as a difference.
    EXPECT_EQ(a.indices, b.indices);
    EXPECT_EQ(a.ranges, b.ranges);
    ASSERT_EQ(a.materials.size(), b.materials.size());
    for (std::size_t m = 0; m < a.materials.size(); ++m) EXPECT_EQ(a.materials[m].name, b.materials[m].name);
}

// The mesh, or the message it is refused with.
struct MeshOrError {
    ObjMesh mesh;
    std::string error;
};

// Only std::runtime_error is taken as a refusal. Any other exception passes through and fails the
// test in GoogleTest.
template <typename Parse> MeshOrError meshOrError(Parse parse) {
    MeshOrError r;
    try {
        r.mesh = parse();
    } catch (const std::runtime_error& e) {
        r.error = e.what();
    }
    return r;
}

void expectSameOutcome(const MeshOrError& one, const MeshOrError& many) {
    EXPECT_EQ(one.error, many.error);
    // After a refusal the mesh is just the default one, so the messages alone decide. If only one
    // side was refused, the comparison above has already failed.
    if (one.error.empty() && many.error.empty()) expectSameMesh(one.mesh, many.mesh);
}

// The name red is defined twice in one library and green in both, so the outcome depends on the
// order in which the definitions are read and on which of them a name is bound to.
const std::map<std::string, std::string> libraries = {
    {"a.mtl", "newmtl red\nKd 1 0 0\nnewmtl green\nKd 0 1 0\nnewmtl red\nKd 0.5 0 0\n"},
    {"b.mtl", "newmtl blue\nKd 0 0 1\nmap_Kd blue.png\nnewmtl green\nKd 0 0.5 0\n"},
};

// Nine lines: four positions, one normal and four texture coordinates. Cases that count back, and
// the test that expects a line number, depend on these counts.
const char* square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";

struct TextCase {
    const char* name;
    std::string obj;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

std::vector<TextCase> textCases() {
    // A std::string, so that + joins it to the literals below; two plain character pointers cannot
    // be added.
    const std::string sq = square;
    return {
        {"FacesOfOneGroupAcrossCuts", sq + "g wall\nf 1 2 3\nf 1 3 4\nf 4 3 2\nf 1/1 2/2 3/3 4/4\nf 2//1 3//1 4//1\n"},
        {"MaterialChangesBetweenTheirFaces",
         sq + "mtllib a.mtl\nusemtl red\nf 1 2 3\nusemtl green\n\nf 1 3 4\nusemtl green\nf 2 3 4\nusemtl red\nusemtl "
              "unknown\nf 1 2 4\n"},
        {"MaterialStatementsOfEveryForm",
         sq + "mtllib a.mtl\nusemtlgreen\nf 1 2 3\n  usemtl\tred trailing words\nf 1 3 4\nusemtl\nf 2 3 4\n"},
        {"LibrariesMidFileTwiceAndMissing",
         sq + "usemtl blue\nf 1 2 3\nmtllib a.mtl\nusemtl blue\nf 1 3 4\nmtllib missing.mtl b.mtl\nusemtl blue\nf 2 3 "
              "4\nmtllib a.mtl b.mtl\nusemtl green\nf 1 2 4\nmtllib\nf 1 2 3\n"},
        {"RelativeIndicesCountingBackOverCuts",
         sq + "f -4/-4/-1 -3/-3/-1 -2/-2/-1\nv 2 0 0\nv 2 1 0\nvt 0.5 0.5\nf -1 -2 -3\nf -5/-1 1/1 -1/2\nvn 1 0 0\nf "
              "-6//-1 -5//-2 -4//1\nv 3 3 3\nf 1 -1 -2 -3 -4\n"},
        {"RelativeIndexBeforeTheFirst", sq + "f 1 2 3\nf -1 -2 -9\nf -4 -3 -2\n"},
        // The parser's atoi wraps what does not fit an int: 21474836479 reads
        // as -1, counting back, 4294967297 as 1.
        {"IndexPastIntRangeWraps", sq + "f 1 2 3\nv 5 5 5\nf 1 2 21474836479\nf 4294967297 2 3\n"},
        // Ten digits are enough to wrap: 4294967295 reads as -1.
        {"TenDigitIndexWrapsToCountBack", sq + "f 1 2 3\nv 5 5 5\nf 1 2 4294967295\nf 4294967294 1 2\n"},
        {"GroupsAndObjectsWithEmptyRuns",
         sq + "g \nf 1 2 3\ng a  b\tc\ng\ng empty\no\to  spaced name  \nf 1 3 4\no \nl 1 2\no lines only\nl 1 2 3\ng "
              "after lines\np 1\nf 2 3 4\no points\np 1 2\n"},
        {"ShapeNumbersCountShapesOfLinesOnly", sq + "f 1 2 3\no \nl 1 2\no \nf 1 2 9\n"},
        {"PrimitivesInsideFaceRuns", sq + "f 1 2 3\nl 1 2\nf 2 3 4\np 4\nusemtl x\nl 3 4\nf 1 2 4\ng g1\nl 1 2\n"},
        {"LineEndsOfEveryKind",
         sq + "mtllib a.mtl\r\ng crlf\r\nf 1 2 3\r\nf 1 3 4\rusemtl red\rf 2 3 4\r\n\r\ng lone\rf 1 2 3\ro last\nf 1 2 4"},
        {"BlankCommentAndIndentedLines", "# header\n\n\t v 0 0 0\n  v 1 0 0\nv 0 1 0\n\t\n#f 1 2 3\n\tf 1 2 3\n  g  indented\n f 3 2 1\n"},
        {"BackslashAtALineEnd", sq + "f 1 2 \\\n3\nf 1 3 4\n"},
        {"NulInsideAStatement",
         [&] {
             // The length is passed explicitly because a string built from the pointer alone would
             // end at the first NUL. The 1 taken off is the terminator the compiler adds to the
             // literal.
             const char text[] = "g one\0two\nf 1 2 3\no obj\0ect\nf 1 3 4\n";
             return sq + std::string(text, sizeof text - 1);
         }()},
        {"DegenerateFacesAtTheEnd", sq + "f 1 2 3\ng tail\nf 1 2\nf 3\n"},
        {"PolygonOf300Corners",
         [] {
             std::string s, f = "f";
             // 300 corners are more than an eight-bit corner count can hold: it would keep 300 as
             // 44. The points lie on a grid 17 wide, so the last, i = 299, is at (10, 17). The
             // polygon is written twice with a triangle between, so that faces after a wrapped
             // count are compared as well.
             for (int i = 0; i < 300; ++i) {
                 s += "v " + std::to_string(i % 17) + " " + std::to_string(i / 17) + " 0\n";
                 f += " " + std::to_string(i + 1);
             }
             return s + f + "\nf 1 2 3\n" + f + "\n";
         }()},
        {"ZeroIndexRefused", sq + "f 1 2 3\nusemtl red\nf 1 0 2\n"},
        {"NegativeJointRefused", sq + "vw 1 -1 0.5\nf 1 2 3\n"},
        {"OnlyStatements", "mtllib a.mtl\nusemtl red\ng g\no o\n"},
        {"Empty", ""},
    };
}

class ObjChunksTextTest : public ::testing::TestWithParam<TextCase> {};

// Every count of chunks from one to one per byte (or per twenty bytes of a
// longer text), so that cuts fall after every line in some count.
TEST_P(ObjChunksTextTest, EveryCutGivesTheWholeParse) {
    const std::string& obj = GetParam().obj;
    Libraries wholeReader(libraries);
    // The reference is parsed once, outside the loop, with a reader of its own; each chunked parse
    // below also starts from a fresh reader and an empty result.
    const ParserRead whole = parserReadOfText(obj, false, &wholeReader);
    // The lower limit of 1 gives the empty text one round. A text of 40 bytes is tried with 1 to
    // 40 chunks, one of 3000 bytes with 1 to 160, where the smallest chunks are about 19 bytes.
    for (std::size_t chunks = 1; chunks <= std::clamp<std::size_t>(obj.size(), 1, 160); ++chunks) {
        SCOPED_TRACE(std::to_string(chunks) + " chunks");
        Libraries reader(libraries);
        ObjParse chunked;
        const bool ok = parseObjInChunks(obj, &reader, chunks, 4, chunked);
        // Refusing is a valid outcome as long as both parses refuse. What a refused parse leaves
        // in its result is not compared.
        ASSERT_EQ(ok, whole.ok);
        if (ok) expectSameParse(whole.parse, chunked);
    }
}

// Six threads asked for eleven chunks, and the system gives a few or none
// beside the calling thread.
TEST_P(ObjChunksTextTest, FewerThreadsThanAskedGiveTheWholeParse) {
    const std::string& obj = GetParam().obj;
    Libraries wholeReader(libraries);
    const ParserRead whole = parserReadOfText(obj, false, &wholeReader);
    // With 0 no worker ever starts, so the calling thread has to get through all eleven chunks by
    // itself.
    for (const std::size_t threadsMade : {2, 1, 0}) {
        SCOPED_TRACE(std::to_string(threadsMade) + " threads made");
        Libraries reader(libraries);
        ObjParse chunked;
        const bool ok = parseObjInChunks(obj, &reader, 11, 6, chunked, refusingAfter(threadsMade));
        ASSERT_EQ(ok, whole.ok);
        if (ok) expectSameParse(whole.parse, chunked);
    }
}

// Refusals count as outcomes here. A face naming position 9 of 4 gets through the parser and is
// refused only when the mesh is built, and that message must read the same for every number of
// threads.
TEST_P(ObjChunksTextTest, MeshOnThreadsIsTheMeshOnOne) {
    const std::string& obj = GetParam().obj;
    const auto parse = [&](unsigned threads) {
        return meshOrError([&] {
            // Parsing uses up the stream, so each run opens a new one on the same text.
            std::istringstream in(obj);
            Libraries reader(libraries);
            return parseOBJ(in, &reader, "text.obj", threads);
        });
    };
    const MeshOrError one = parse(1);
    for (unsigned threads : {2u, 3u, 7u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        expectSameOutcome(one, parse(threads));
    }
}

// GoogleTest builds the test names from these, so they must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Texts, ObjChunksTextTest, ::testing::ValuesIn(textCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ObjChunksTest, RelativeIndexOverACutResolvesAsInOneParse) {
    // Cut after the third line: the face counts back over the cut.
    const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\n";
    ObjParse chunked;
    // The text has 35 bytes, so its middle falls inside the third line, bytes 16 to 23. The second
    // chunk then holds the face but no position of its own. No library is named, so no reader is
    // needed.
    ASSERT_TRUE(parseObjInChunks(obj, nullptr, 2, 2, chunked));
    ASSERT_EQ(chunked.shapes.size(), 1u);
    const std::vector<tinyobj::index_t>& c = chunked.shapes[0].mesh.indices;
    ASSERT_EQ(c.size(), 3u);
    // Three positions come before the face, so -3, -2 and -1 become 3 - 3 = 0, 1 and 2. Counted
    // within the second chunk alone they would point before the first position.
    EXPECT_EQ(c[0].vertex_index, 0);
    EXPECT_EQ(c[1].vertex_index, 1);
    EXPECT_EQ(c[2].vertex_index, 2);
}

TEST(ObjChunksTest, MaterialNamedBeforeACutReachesTheFacesAfterIt) {
    const std::string obj = "mtllib b.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl blue\nf 1 2 3\n";
    Libraries reader(libraries);
    ObjParse chunked;
    // One chunk asked for per byte, far more than the six lines, so that the usemtl line and the
    // face do not share a chunk.
    ASSERT_TRUE(parseObjInChunks(obj, &reader, obj.size(), 3, chunked));
    ASSERT_EQ(chunked.shapes.size(), 1u);
    // There is one triangle, hence one entry, and blue is the first material of b.mtl, hence
    // number 0.
    EXPECT_EQ(chunked.shapes[0].mesh.material_ids, std::vector<int>{0});
    // The green of b.mtl is listed too, although no face uses it.
    ASSERT_EQ(chunked.materials.size(), 2u);
    EXPECT_EQ(chunked.materials[0].diffuse_texname, "blue.png");
}

TEST(ObjChunksTest, RefusedFileKeepsTheParsersMessageNamingItsLine) {
    std::string obj = square;
    for (int i = 0; i < 50; ++i) obj += "f 1 2 3\n";
    obj += "f 1 0 2\n";
    const auto refusal = [&](unsigned threads) {
        std::istringstream in(obj);
        return meshOrError([&] { return parseOBJ(in, nullptr, "refused.obj", threads); }).error;
    };
    EXPECT_EQ(refusal(1), "Failed parse `f' line(e.g. zero value for face index. line 60.)\n");
    EXPECT_EQ(refusal(4), refusal(1));
}

// A file of parallelBytes or more, which the import parses on worker
// threads, whose faces count back with ten-digit indices that wrap.
TEST(ObjChunksTest, AMebibyteFileCountingBackWithWrappingIndicesIsTheMeshOnOneThread) {
    const ScratchDir scratch("deferred-obj-wrapping");
    const std::string path = scratch.file("wrapping.obj");
    {
        // The inner block closes the stream, and so writes out its buffer, before the file is
        // first parsed.
        std::ofstream out(path, std::ios::binary);
        std::size_t vertices = 0;
        // The 4096 bytes on top keep the file clearly past the size from which the import uses
        // worker threads.
        while (out.tellp() < std::streamoff(parallelBytes + 4096)) {
            out << "v " << vertices % 97 << ' ' << vertices % 89 << " 0.5\n";
            // The three indices wrap to -1, -2 and -3, so each face takes the three positions
            // written just before it. Wherever a cut falls, the right answer depends on how many
            // positions the earlier chunks hold.
            if (++vertices % 3 == 0) out << "f 4294967295 4294967294 4294967293\n";
        }
    }
    const auto mesh = [&](unsigned threads) {
        // The temporary string behind c_str() lives until the call returns, which is long enough
        // here.
        return meshOrError([&] { return parseOBJ(path.c_str(), scratch.path.string().c_str(), threads); });
    };
    const MeshOrError one = mesh(1);
    ASSERT_EQ(one.error, "");
    // At least 10,000 triangles must come out, so that two meshes that lost their faces cannot
    // pass as equal.
    ASSERT_GT(one.mesh.indices.size(), 3u * 10000);
    for (unsigned threads : {0u, 4u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        expectSameOutcome(one, mesh(threads));
    }
}

// Every shared OBJ file, whole and in chunks of several sizes; the large
// scenes once, in a chunk per thread of a busy machine.
TEST(ObjChunksFilesTest, SharedFilesParseInChunksAsWhole) {
    // Skipped, not failed, so that a checkout without the shared files can still run the tests.
    if (!sharedTestdataAvailable()) GTEST_SKIP() << "no shared test data beside the checkout";
    std::size_t files = 0;
    for (const char* folder : {"obj", "scenes"}) {
        const fs::path root = sharedTestdataPath(folder);
        if (!fs::is_directory(root)) continue;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
            std::string ext = e.path().extension().string();
            // The cast to unsigned char is needed because tolower is undefined for negative
            // values, which a plain char can hold in a name outside ASCII. Lowering the case also
            // lets files ending in .OBJ through.
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            if (!e.is_regular_file() || ext != ".obj") continue;
            const std::string path = e.path().string(), dir = e.path().parent_path().string() + "/";
            SCOPED_TRACE(path);
            ++files;
            const auto mesh = [&](unsigned threads) {
                return meshOrError([&] { return parseOBJ(path.c_str(), dir.c_str(), threads); });
            };
            // A file the importer refuses is not left out: its message becomes the outcome the
            // threaded runs must repeat.
            const MeshOrError one = mesh(1);
            const bool large = e.file_size() >= parallelBytes;
            // Each count means another import of the entire file, so files of parallelBytes or
            // more get a single one and smaller files three.
            for (unsigned threads : large ? std::vector<unsigned>{6} : std::vector<unsigned>{2, 5, 16}) {
                SCOPED_TRACE(std::to_string(threads) + " threads");
                expectSameOutcome(one, mesh(threads));
            }

            // Binary mode hands the parser the bytes as they are, carriage returns included, on
            // platforms that would otherwise translate line ends.
            std::ifstream in(path, std::ios::binary);
            const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            tinyobj::MaterialFileReader wholeReader(dir);
            const ParserRead whole = parserReadOfText(text, false, &wholeReader);
            tinyobj::MaterialFileReader reader(dir);
            ObjParse chunked;
            // More chunks than the four threads, so a thread has to take on more than one. A
            // mismatch ends the whole test at this file, and the trace names its path.
            ASSERT_EQ(parseObjInChunks(text, &reader, large ? 11 : 9, 4, chunked), whole.ok);
            if (whole.ok) expectSameParse(whole.parse, chunked);
        }
    }
    // Finding nothing is reported as a skip, so that a run that compared no file does not look
    // like a pass.
    if (files == 0) GTEST_SKIP() << "no OBJ files under " << sharedTestdataPath("");
}

} // namespace
