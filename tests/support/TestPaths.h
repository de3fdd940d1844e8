#pragma once
// Paths the tests use, fixed at configure time.

#include <filesystem>
#include <string>

// The checkout's root (holds resources/ and shaders/).
inline std::string sourcePath(const std::string& rel) { return std::string(DEFERRED_SOURCE_DIR) + "/" + rel; }
// The build directory, which carries shaders/ and sits beside resources/.
inline std::string binaryPath(const std::string& rel) { return std::string(DEFERRED_BINARY_DIR) + "/" + rel; }
// Small hand-written fixtures of the test suite.
inline std::string fixturePath(const std::string& rel) { return sourcePath("tests/fixtures/" + rel); }
// Real OBJ/MTL files kept beside the checkout; tests skip when it is absent.
inline std::string sharedTestdataPath(const std::string& rel) { return std::string(DEFERRED_SHARED_TESTDATA) + "/" + rel; }
bool sharedTestdataAvailable();
// NAME-PID in the system's temporary directory: a scratch place of this
// process's own, so that test runs side by side never share one. Not created.
std::filesystem::path scratchPath(const std::string& name);
