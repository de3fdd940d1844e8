#pragma once
// Paths the tests use: those fixed at configure time, and scratch
// directories of the process's own.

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

// The whole file's bytes; empty where it cannot be read.
std::string fileBytes(const std::filesystem::path& path);

// A directory of this process's own, NAME-PID in the system's temporary
// directory, so that test runs side by side never share one: empty once
// made, and removed with all it holds when destroyed.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string file(const std::string& name) const { return (path / name).string(); }

    const std::filesystem::path path;
};
