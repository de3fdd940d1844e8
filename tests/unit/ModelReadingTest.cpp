// A model read on a thread of its own: what it hands over is what reading it
// on the caller's thread gives, a failure reaches the caller as it would
// have been thrown there, and no thread outlives the reading, taken or not.

#include "ModelImport.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Linux keeps one entry per live thread in this directory, the calling thread included, so the
// number of entries is the number of threads at that moment.
std::size_t threadsOfThisProcess() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// Uses the same folder arguments as the direct readModel calls below, so that the outcomes can be
// compared.
ModelReading readingOf(const std::string& path) {
    return ModelReading(path, fixturePath("obj/"), {fixturePath("obj/")});
}

TEST(ModelReading, HandsOverWhatReadingOnTheCallersThreadGives) {
    const std::string path = fixturePath("obj/cube.obj");
    const ModelFile here = readModel(path, fixturePath("obj/"), {fixturePath("obj/")});
    ModelReading reading(path, fixturePath("obj/"), {fixturePath("obj/")});
    const ModelFile there = reading.take();

    ASSERT_EQ(there.triangles.size(), here.triangles.size());
    // Two empty models would agree on everything below, so the cube must have triangles for the
    // comparison to mean anything.
    ASSERT_FALSE(there.triangles.empty());
    for (std::size_t t = 0; t < here.triangles.size(); ++t)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(there.triangles[t].corners[k], here.triangles[t].corners[k]) << t;
            EXPECT_EQ(there.triangles[t].normals[k], here.triangles[t].normals[k]) << t;
        }
    // Compared with bounds worked out afresh from the triangles read here, so the bounds handed
    // over must also fit their own triangles.
    EXPECT_EQ(there.bounds.min, boundsOf(here.triangles).min);
    EXPECT_EQ(there.bounds.max, boundsOf(here.triangles).max);
    EXPECT_FALSE(there.bounds.empty);
    EXPECT_EQ(there.description.meshes.size(), here.description.meshes.size());
    EXPECT_EQ(there.description.materials.size(), here.description.materials.size());
}

struct BadFile {
    const char* name;
    std::string path;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the bytes of
// the struct.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class ReadingFailure : public ::testing::TestWithParam<BadFile> {};

TEST_P(ReadingFailure, ReachesTheCallerAsReadModelThrowsIt) {
    const std::string path = GetParam().path;
    // Stays empty if the direct reading returns, which the assertion after it turns into a
    // failure: without a message there is nothing to compare.
    std::string expected;
    try {
        readModel(path, fixturePath("obj/"), {fixturePath("obj/")});
    } catch (const std::runtime_error& e) {
        expected = e.what();
    }
    ASSERT_FALSE(expected.empty()) << "the file must fail to read";
    ModelReading reading = readingOf(path);
    try {
        reading.take();
        ADD_FAILURE() << "take() returned";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadingFailure,
                         ::testing::Values(BadFile{"MissingObj", fixturePath("obj/no such file.obj")},
                                           BadFile{"MissingGltf", fixturePath("obj/no such file.gltf")},
                                           BadFile{"Folder", fixturePath("obj")}),
                         [](const auto& info) { return std::string(info.param.name); });

// A thread left joinable would end the program; one left running would
// still be listed.
TEST(ModelReading, LeavesNoThreadBehindWhetherTakenOrNot) {
    // Measured instead of assumed to be one, since the process may already run other threads.
    const std::size_t before = threadsOfThisProcess();
    // The first file can be read and the second cannot, so both ways for a reading to end are
    // covered.
    for (const char* file : {"obj/cube.obj", "obj/no such file.obj"}) {
        { ModelReading untaken = readingOf(fixturePath(file)); }
        EXPECT_EQ(threadsOfThisProcess(), before) << file << ", not taken";
        {
            ModelReading taken = readingOf(fixturePath(file));
            try {
                taken.take();
            } catch (const std::runtime_error&) {
            }
            // Counted while the reading is still in scope: take() itself must have ended the
            // thread, whether it returned or threw, without help from the destructor.
            EXPECT_EQ(threadsOfThisProcess(), before) << file << ", taken";
        }
    }
}

} // namespace
