// The program's model import: front end by content, then buildScene.

#include "ModelImport.h"

#include "GltfDescription.h"
#include "ImportProgress.h"
#include "ObjDescription.h"
#include "SceneBuild.h"

#include <cstdio>

Scene importModel(const std::string& path, const std::string& materialDir, const std::vector<std::string>& textureDirs) {
    // Declared first, so it covers the parsing and outlives the build that gets its address.
    ImportProgress progress(path);
    SceneDescription description =
        modelFormatOf(path) == ModelFormat::Gltf ? describeGltf(path)
                                                 : describeObj(parseOBJ(path.c_str(), materialDir.c_str()), textureDirs);
    // A warning does not stop the import. It is printed before the description is moved from,
    // after which its text can't be relied on.
    if (!description.warning.empty())
        std::fprintf(stderr, "deferred: %s\n", description.warning.c_str());
    return buildScene(std::move(description), path, &progress);
}
