#include "TestPaths.h"

#include <filesystem>

bool sharedTestdataAvailable() { return std::filesystem::is_directory(DEFERRED_SHARED_TESTDATA); }
