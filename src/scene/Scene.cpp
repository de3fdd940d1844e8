// Scenes: copies that re-link their own elements, the geometry-pass draw,
// and the OBJ import through its front end and buildScene.

#include "Scene.h"

#include "ObjDescription.h"
#include "SceneBuild.h"

#include <string>

Scene::Scene(const Scene& other)
    : root(other.root), nodes(other.nodes), models(other.models), cameras(other.cameras) {
    // Each copied element still hangs from the parent its source has. The vectors must be filled
    // before this runs, because the new links store addresses of elements in them.
    rebuld_tree(other);
}

Scene& Scene::operator=(const Scene& other) {
    if (this == &other)
        return *this;
    root = other.root;
    nodes = other.nodes;
    models = other.models;
    cameras = other.cameras;
    // Assigned elements take over the source's parents just as copied ones do, so the same
    // re-linking follows here.
    rebuld_tree(other);
    return *this;
}

void Scene::render(ShaderProgram& program, UBO& ubo) {
    for (Model& model : models)
        model.render(program, ubo);
}

void Scene::rebuld_tree(const Scene& source) {
    rebuild_Nodes_vector(nodes, source);
    rebuild_Nodes_vector(models, source);
    rebuild_Nodes_vector(cameras, source);
}

Scene loadOBJtoScene(const char* objPath, const char* materialDir, const std::vector<std::string>& textureDirs) {
    // The path is passed on as the name too, so a mesh that is too large is reported under its
    // file.
    return buildScene(describeObj(parseOBJ(objPath, materialDir), textureDirs), objPath);
}

Scene loadOBJtoScene(const char* objPath, const char* materialDir, const char* textureDir) {
    return loadOBJtoScene(objPath, materialDir, std::vector<std::string>{textureDir});
}
