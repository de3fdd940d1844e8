#pragma once
// The UV sphere: its mesh on the CPU, the model built from it, and the
// wireframe segments its range spheres are drawn with.

#include "Model.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <vector>

// The vertices and triangles of a UV sphere around the origin: detail + 1
// rings from the +z pole to the -z pole, each with detail + 1 vertices (the
// seam repeats the first), and triangles counter-clockwise seen from outside.
// Empty when the radius is not a positive finite number or detail is below 1,
// where the layout has no meaning.
struct SphereMesh {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<unsigned int> indices;
};
SphereMesh sphereMesh(float radius, int detail);

// The edges of a list of triangles as GL_LINES index pairs: for triangle
// (a, b, c), the segments (c, a), (a, b), (b, c), in this order and
// direction, which is how Mesa's draw module turns a triangle into lines
// under glPolygonMode(GL_LINE). An edge shared by two triangles appears
// twice, once each way. A trailing partial triangle is left out.
std::vector<unsigned int> wireframeSegments(const unsigned int* triangles, std::size_t indexCount);

// A UV sphere model under `parent` with positions, normals and indices but no
// texture coordinates. A radius that is not a positive finite number or a
// detail below 2 gives no sphere, so nothing is loaded and it draws nothing.
Model genShpere(float radius, int detail, Node* parent);
