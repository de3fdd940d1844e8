#pragma once
// The import of a model file of any supported format, as the program does
// it: the format told from the contents and the file read on a thread of its
// own, then the upload, the progress line, and the line of what the import
// left out.

#include "Framing.h"
#include "Scene.h"
#include "SceneDescription.h"

#include <exception>
#include <string>
#include <thread>
#include <vector>

// A light of the file where its node puts it below the root.
struct FileLight {
    LightDescription light;
    glm::vec3 position{0.0f};
    glm::vec3 direction{0.0f, 0.0f, -1.0f}; // unit length, the way it shines
};

// What a model's files give without GL: its description, its triangles and
// lights where its nodes put them below the root, and the box around the
// triangles' corners, so that nothing has to be read back from GL.
struct ModelFile {
    SceneDescription description;
    std::vector<SurfaceTriangle> triangles;
    Bounds bounds;
    std::vector<FileLight> lights;
};

// An OBJ file read as loadOBJtoScene reads it (its MTL library from
// `materialDir`, textures from `textureDirs`); a glTF or GLB file as
// describeGltf describes it, its images relative to its own folder. Throws
// std::runtime_error as the front ends do. No GL: runs on any thread.
ModelFile readModel(const std::string& path, const std::string& materialDir,
                    const std::vector<std::string>& textureDirs);

// readModel on a thread of its own from construction, so that the thread
// that made this can open the window and compile programs meanwhile. Where
// the system gives no thread, take() reads on the caller's. The destructor
// waits for the thread, on every path.
class ModelReading {
public:
    ModelReading(std::string path, std::string materialDir, std::vector<std::string> textureDirs);
    ~ModelReading();
    ModelReading(const ModelReading&) = delete;
    ModelReading& operator=(const ModelReading&) = delete;

    const std::string& path() const { return file; }
    // Waits for the model and hands it over, or throws what reading it
    // threw. Once.
    ModelFile take();

private:
    void read();

    const std::string file;
    const std::string materialDir;
    const std::vector<std::string> textureDirs;
    ModelFile model;
    std::exception_ptr failure;
    bool done = false;
    std::thread worker;
};

// A model as imported: its scene, and what its files gave besides.
struct ImportedModel {
    Scene scene;
    std::vector<SurfaceTriangle> triangles;
    Bounds bounds;
    std::vector<FileLight> lights;
};

// Waits for `reading` and builds its scene (buildScene). What a front end
// left out is one line each on standard error; an import that keeps this
// thread waiting and uploading for more than a second shows its progress
// there. Needs a current GL context. Throws what ModelReading::take and
// buildScene throw, and with the line "PATH: no triangles to draw", after
// those lines and before anything is uploaded, for a model without a
// triangle that covers any area.
ImportedModel importModel(ModelReading& reading);
