#pragma once
// A group of scene-graph objects owned by value, and the OBJ import that
// builds one.

#include "Buffers.h"
#include "Camera.h"
#include "Model.h"
#include "Shader.h"

#include <cstddef>
#include <string>
#include <vector>

// Owns its root, plain grouping nodes, models and cameras. Elements usually
// hang from the root or from one another; a copy re-points every such parent
// to the object at the same place in the copy, while parents outside the
// scene are kept (they then list the copy as a further child).
//
// Pointers to elements are valid only until their vector next grows.
class Scene {
public:
    Scene() = default;
    Scene(const Scene& other);
    Scene& operator=(const Scene& other);
    // Members go in reverse order, cameras first and the root last, so with
    // the usual structure children leave before their parents.
    ~Scene() = default;

    // Draws the models in order, each with Model::render: `program` is current
    // and `ubo` is the material block. What the last model bound stays bound:
    // its vertex array, its textures and `ubo`.
    void render(ShaderProgram& program, UBO& ubo);

    // After a copy from `source`: moves parents that lie in `source` to their
    // counterparts here, for nodes, then models, then cameras.
    void rebuld_tree(const Scene& source);

    template <typename T> void rebuild_Nodes_vector(std::vector<T>& elements, const Scene& source) {
        for (T& element : elements) {
            Node& node = element;
            if (node.getParent() == &source.root)
                node.setParent(&root);
            else if (!move_pointer(node, source.nodes, nodes) && !move_pointer(node, source.models, models))
                move_pointer(node, source.cameras, cameras);
        }
    }

    // Re-parents `node` to to[i] when its parent is from[i].
    template <typename T> bool move_pointer(Node& node, const std::vector<T>& from, std::vector<T>& to) {
        const Node* parent = node.getParent();
        for (std::size_t i = 0; i < from.size(); ++i)
            if (parent == &from[i]) {
                node.setParent(&to[i]);
                return true;
            }
        return false;
    }

    Node root;
    std::vector<Node> nodes;
    std::vector<Model> models;
    std::vector<Camera> cameras;
};

// Imports a Wavefront OBJ file and its MTL library as one shared mesh: every
// Model of the result is a child of the root, uses the same vertex and index
// buffers, and draws one run of faces with one material. `materialDir` is
// prefixed unchanged to the MTL name the file gives (end it with "/"). Each
// texture name is looked for in `textureDirs`, in order, as findTextureFile
// says; the file texture is keyed by the path found. Needs a current GL
// context. Throws std::runtime_error for a file that cannot be read, is
// malformed or is too large to upload; a missing MTL file or texture is not an error (default colours,
// the white fallback texture).
Scene loadOBJtoScene(const char* objPath, const char* materialDir, const std::vector<std::string>& textureDirs);
// The same with one texture directory.
Scene loadOBJtoScene(const char* objPath, const char* materialDir, const char* textureDir);
