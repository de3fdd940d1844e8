// Texture names as modelling tools write them, looked for in the texture
// directories: where each form is found, or that it is not.

#include "TextureName.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Two texture directories: the model's own and a shared one.
class TextureDirs {
public:
    // The tree holds deliberate rivals: bark.png lies both in model and in model/maps, both.png in
    // both directories, and elsewhere.png at different depths. A lookup that tries its forms in
    // the wrong order finds a file, but not the expected one.
    TextureDirs() {
        for (const char* file : {"model/wood.png", "model/maps/bark.png", "model/textures/stone.png", "model/both.png",
                                 "model/bark.png", "model/back\\slash.png", "shared/only-shared.png", "shared/both.png",
                                 "shared/maps/elsewhere.png", "model/elsewhere.png"})
            touch(root / file);
        // A directory with a picture's name, so that mere existence of the path is not enough to
        // count as found.
        fs::create_directories(root / "model/folder.png");
    }

    // The trailing slash is part of the directory string, because the lookup puts it straight in
    // front of the name.
    std::string dir(const char* name) const { return (root / name).string() + "/"; }
    std::vector<std::string> both() const { return {dir("model"), dir("shared")}; }

private:
    // An output stream does not create missing folders, so they are made first. The contents are
    // no real picture; the lookup only has to find the file.
    static void touch(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "image";
    }

    const ScratchDir scratch{"deferred-texture-names"};
    // Refers into scratch, so it must stay declared after it: members are initialised in order of
    // declaration.
    const fs::path& root = scratch.path;
};

struct NameCase {
    const char* name;  // test name
    const char* texname; // as the MTL writes it
    const char* foundIn; // "model", "shared", or nullptr: not found
    const char* found;   // the part after the directory
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of the
// raw bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class TextureNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(TextureNames, AreFoundInTheFirstDirectoryAndFormThatHoldsAFile) {
    const NameCase& c = GetParam();
    const TextureDirs dirs;
    // A name that is not found is expected to give an empty string, not a bare directory.
    const std::string expected = c.foundIn != nullptr ? dirs.dir(c.foundIn) + c.found : "";
    EXPECT_EQ(findTextureFile(c.texname, dirs.both()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TextureNames,
    ::testing::Values(NameCase{"Plain", "wood.png", "model", "wood.png"},
                      NameCase{"Folder", "maps/bark.png", "model", "maps/bark.png"},
                      NameCase{"BackslashFolder", "textures\\stone.png", "model", "textures/stone.png"},
                      NameCase{"DotBackslash", ".\\wood.png", "model", "wood.png"},
                      NameCase{"UpAndBackDown", "..\\model\\maps\\bark.png", "model", "maps/bark.png"},
                      NameCase{"AbsoluteWindows", "C:\\Users\\me\\wood.png", "model", "wood.png"},
                      NameCase{"AbsoluteUnix", "/home/me/wood.png", "model", "wood.png"},
                      NameCase{"MissingFolderFallsToTheFileName", "gone/wood.png", "model", "wood.png"},
                      // A file whose name holds a backslash is taken as given first.
                      NameCase{"BackslashInAFileName", "back\\slash.png", "model", "back\\slash.png"},
                      NameCase{"Missing", "nowhere.png", nullptr, ""},
                      NameCase{"EmptyNameLooksForNothing", "", nullptr, ""},
                      NameCase{"ADirectoryIsNoFile", "folder.png", nullptr, ""},
                      // Every form in one directory before the next directory.
                      NameCase{"OnlyInTheSecondDirectory", "only-shared.png", "shared", "only-shared.png"},
                      NameCase{"TheFirstDirectoryWins", "both.png", "model", "both.png"},
                      NameCase{"TheFileNameHereBeatsTheExactPathThere", "maps/elsewhere.png", "model", "elsewhere.png"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST(TextureNameTest, DirectoriesArePrefixedUnchangedAndTriedInOrder) {
    const TextureDirs dirs;
    // The shared directory has no wood.png, so the search must go on to the second one; both.png
    // in the next check stops at the first.
    EXPECT_EQ(findTextureFile("wood.png", {dirs.dir("shared"), dirs.dir("model")}), dirs.dir("model") + "wood.png");
    EXPECT_EQ(findTextureFile("both.png", {dirs.dir("shared"), dirs.dir("model")}), dirs.dir("shared") + "both.png");
    std::string noSlash = dirs.dir("model");
    noSlash.pop_back();
    EXPECT_EQ(findTextureFile("wood.png", {noSlash}), "") << "looks for \"modelwood.png\"";
    EXPECT_EQ(findTextureFile("wood.png", {}), "");
}

} // namespace
