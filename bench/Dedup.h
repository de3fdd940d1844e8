#pragma once
// Vertex de-duplication strategies for the OBJ importer, run side by side on
// the same parser output. Each turns the face corners of every shape into one
// vertex set and an index array; they differ only in the map that finds a
// corner's vertex.

#include <glm/glm.hpp>
#include <tiny_obj_loader.h>

#include <cstdint>
#include <string>
#include <vector>

struct DedupResult {
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec2> texCoords;
    std::vector<std::uint32_t> indices;
};

enum class DedupMap {
    // std::map keyed by the 32-bit cut of hash_combine over the eight
    // values: distinct vertices whose keys collide are merged.
    OrderedHash32,
    // std::unordered_map keyed by the eight values.
    UnorderedValues,
    // Open addressing, each slot holding the eight values and the vertex.
    FlatKeys,
    // Open addressing, each slot a vertex number and a hash tag; the values
    // are compared in the output arrays (the importer's own table).
    FlatTagged,
};

const char* dedupName(DedupMap map);

// Absent normals and texture coordinates read as zeros.
DedupResult deduplicate(DedupMap map, const tinyobj::attrib_t& attrib, const std::vector<tinyobj::shape_t>& shapes);
