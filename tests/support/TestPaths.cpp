// The paths of TestPaths.h that ask the file system or the process.

#include "TestPaths.h"

#include <fstream>
#include <iterator>

#include <unistd.h>

// Tells whether the optional test data is there, reads files whole, and ties a scratch directory's
// life to an object.
bool sharedTestdataAvailable() { return std::filesystem::is_directory(DEFERRED_SHARED_TESTDATA); }

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ScratchDir::ScratchDir(const std::string& name)
    : path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))) {
    // Process ids are reused, so what an earlier run left under this name goes first.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

ScratchDir::~ScratchDir() { std::filesystem::remove_all(path); }
