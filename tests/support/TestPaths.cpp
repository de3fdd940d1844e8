// The one path test of TestPaths.h that needs the file system.

#include "TestPaths.h"

#include <filesystem>

bool sharedTestdataAvailable() { return std::filesystem::is_directory(DEFERRED_SHARED_TESTDATA); }
