#include "Scene.h"

Scene::Scene(const Scene& other)
    : root(other.root), nodes(other.nodes), models(other.models), cameras(other.cameras) {
    rebuld_tree(other);
}

Scene& Scene::operator=(const Scene& other) {
    if (this == &other)
        return *this;
    root = other.root;
    nodes = other.nodes;
    models = other.models;
    cameras = other.cameras;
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
