// The paths of TestPaths.h that ask the file system or the process.

#include "TestPaths.h"

#include <unistd.h>

bool sharedTestdataAvailable() { return std::filesystem::is_directory(DEFERRED_SHARED_TESTDATA); }

std::filesystem::path scratchPath(const std::string& name) {
    return std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
}
