// The paths of TestPaths.h that ask the file system or the process.

#include "TestPaths.h"

#include <unistd.h>

bool sharedTestdataAvailable() { return std::filesystem::is_directory(DEFERRED_SHARED_TESTDATA); }

ScratchDir::ScratchDir(const std::string& name)
    : path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

ScratchDir::~ScratchDir() { std::filesystem::remove_all(path); }
