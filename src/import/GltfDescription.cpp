// The glTF 2.0 front end: tinygltf reads the JSON and the buffers, and this
// unit checks every reference the file makes before it follows one.

#include "GltfDescription.h"

#include "Tangents.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <stdexcept>
#include <unordered_map>

namespace {

namespace fs = std::filesystem;

[[noreturn]] void refuse(const std::string& name, const std::string& what) {
    throw std::runtime_error(name + ": " + what);
}

// ---- file access, for tinygltf

// tinygltf looks for a buffer under the model's folder and then under the
// working directory; only the first is the model's. The user datum is the
// folder.
bool fileExists(const std::string& path, void* folder) {
    const std::string& prefix = *static_cast<const std::string*>(folder);
    std::error_code error;
    return path.compare(0, prefix.size(), prefix) == 0 && fs::is_regular_file(path, error);
}

// Its default expands the path with wordexp, which runs shell expansion
// (and, for backticks, commands) on whatever the file says.
std::string asWritten(const std::string& path, void*) { return path; }

// One read of the file's size: buffers run to many megabytes.
bool readWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void*) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
    if (size < 0) {
        *err = "cannot open " + path;
        return false;
    }
    out->resize(std::size_t(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(out->data()), size)) {
        *err = "cannot read " + path;
        return false;
    }
    return true;
}

bool neverWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    *err = "the importer writes no files";
    return false;
}

// Images are decoded later, by the texture path, so what tinygltf hands over
// is kept encoded. It calls this for a data URI and for a buffer view; the
// latter is read here from the view itself, after its range is checked.
bool keepEncoded(tinygltf::Image* image, int, std::string*, std::string*, int, int, const unsigned char* bytes,
                 int size, void*) {
    if (image->bufferView < 0 && bytes != nullptr && size > 0)
        image->image.assign(bytes, bytes + size);
    return true;
}

// ---- accessors

int componentBytes(int type) {
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;
    }
}

template <typename T> T load(const unsigned char* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// An 8- or 16-bit integer component as a float, which holds every such value
// and the type's greatest exactly. Normalised, it is divided by the greatest;
// the clamp only ever moves a signed type's most negative value.
template <typename T> float smallIntegerValue(const unsigned char* p, bool normalised) {
    const float v = load<T>(p);
    return normalised ? std::max(v / static_cast<float>(std::numeric_limits<T>::max()), -1.0f) : v;
}

// A component as a float; normalised integers map onto 0..1 (unsigned) or
// -1..1 (signed, the most negative value clamped), as glTF defines them.
float componentValue(const unsigned char* p, int type, bool normalised) {
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: return smallIntegerValue<std::int8_t>(p, normalised);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return smallIntegerValue<std::uint8_t>(p, normalised);
    case TINYGLTF_COMPONENT_TYPE_SHORT: return smallIntegerValue<std::int16_t>(p, normalised);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return smallIntegerValue<std::uint16_t>(p, normalised);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        const double v = load<std::uint32_t>(p);
        return static_cast<float>(normalised ? v / 4294967295.0 : v);
    }
    default: return load<float>(p);
    }
}

std::uint32_t indexValue(const unsigned char* p, int type) {
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return load<std::uint8_t>(p);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return load<std::uint16_t>(p);
    default: return load<std::uint32_t>(p);
    }
}

// An accessor without a buffer view reads as zeros (before any sparse
// values); past this many elements it is refused rather than allocated.
constexpr std::size_t largestViewlessAccessor = std::size_t(1) << 24;

// Element i of a run of `count` elements of `elementBytes` each, `stride`
// apart, starting at `first`.
struct ElementRun {
    const unsigned char* first = nullptr;
    std::size_t stride = 0;
    const unsigned char* at(std::size_t i) const { return first + i * stride; }
};

// Whether `count` elements of `elementBytes`, `stride` apart from `offset`,
// lie inside a view of `viewBytes`. Sizes come from the file, so each is
// checked against what holds it before it is subtracted: nothing can wrap.
bool runFits(std::size_t viewBytes, std::size_t offset, std::size_t count, std::size_t elementBytes,
             std::size_t stride) {
    if (count == 0)
        return true;
    if (offset > viewBytes || elementBytes > viewBytes - offset)
        return false;
    const std::size_t room = viewBytes - offset - elementBytes;
    return count - 1 <= (stride == 0 ? 0 : room / stride);
}

class GltfReader {
public:
    GltfReader(const tinygltf::Model& model, const std::string& name) : model(model), name(name) {}

    // `count` elements of `components` values each, as floats.
    std::vector<float> floats(int accessorIndex, int components, const std::string& what) const {
        const tinygltf::Accessor& a = accessor(accessorIndex, what);
        if (a.type != components) refuse(name, what + " is not of " + std::to_string(components) + " components");
        const int size = componentBytes(a.componentType);
        std::vector<float> out(elementCount(a, what) * std::size_t(components), 0.0f);
        auto readInto = [&](float* to, const unsigned char* from) {
            for (int c = 0; c < components; ++c) to[c] = componentValue(from + c * size, a.componentType, a.normalized);
        };
        if (a.bufferView >= 0) {
            const ElementRun run = elements(a.bufferView, a.byteOffset, a.count, std::size_t(size * components), what);
            for (std::size_t i = 0; i < a.count; ++i) readInto(&out[i * components], run.at(i));
        }
        forEachSparseValue(a, std::size_t(size * components), what, [&](std::size_t i, const unsigned char* from) {
            readInto(&out[i * components], from);
        });
        return out;
    }

    std::vector<std::uint32_t> indices(int accessorIndex, const std::string& what) const {
        const tinygltf::Accessor& a = accessor(accessorIndex, what);
        const int type = a.componentType;
        if (a.type != TINYGLTF_TYPE_SCALAR ||
            (type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
             type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
            refuse(name, what + " are not unsigned integers");
        std::vector<std::uint32_t> out(elementCount(a, what), 0);
        const auto size = std::size_t(componentBytes(type));
        if (a.bufferView >= 0) {
            const ElementRun run = elements(a.bufferView, a.byteOffset, a.count, size, what);
            for (std::size_t i = 0; i < a.count; ++i) out[i] = indexValue(run.at(i), type);
        }
        forEachSparseValue(a, size, what,
                           [&](std::size_t i, const unsigned char* from) { out[i] = indexValue(from, type); });
        return out;
    }

    // The accessor's number of components (TINYGLTF_TYPE_VEC3 is 3).
    int components(int accessorIndex, const std::string& what) const { return accessor(accessorIndex, what).type; }

    // The bytes of a buffer view, checked to lie inside its buffer.
    std::vector<unsigned char> viewBytes(int viewIndex, const std::string& what) const {
        const ElementRun run = elements(viewIndex, 0, 1, 0, what);
        return std::vector<unsigned char>(run.first, run.first + model.bufferViews[std::size_t(viewIndex)].byteLength);
    }

private:
    const tinygltf::Accessor& accessor(int index, const std::string& what) const {
        if (index < 0 || std::size_t(index) >= model.accessors.size())
            refuse(name, what + " use accessor " + std::to_string(index) + " of " +
                             std::to_string(model.accessors.size()));
        const tinygltf::Accessor& a = model.accessors[std::size_t(index)];
        if (componentBytes(a.componentType) == 0)
            refuse(name, "accessor " + std::to_string(index) + " has component type " +
                             std::to_string(a.componentType));
        return a;
    }

    std::size_t elementCount(const tinygltf::Accessor& a, const std::string& what) const {
        if (a.bufferView < 0 && a.count > largestViewlessAccessor)
            refuse(name, what + ": " + std::to_string(a.count) + " elements without a buffer view");
        return a.count;
    }

    // `count` elements of `elementBytes` from `offset` into view
    // `viewIndex`, at the view's stride (or packed), all inside the view and
    // the view inside its buffer.
    ElementRun elements(int viewIndex, std::size_t offset, std::size_t count, std::size_t elementBytes,
                        const std::string& what) const {
        if (viewIndex < 0 || std::size_t(viewIndex) >= model.bufferViews.size())
            refuse(name, what + " use buffer view " + std::to_string(viewIndex) + " of " +
                             std::to_string(model.bufferViews.size()));
        const tinygltf::BufferView& view = model.bufferViews[std::size_t(viewIndex)];
        if (view.buffer < 0 || std::size_t(view.buffer) >= model.buffers.size())
            refuse(name, "buffer view " + std::to_string(viewIndex) + " uses buffer " + std::to_string(view.buffer) +
                             " of " + std::to_string(model.buffers.size()));
        const std::size_t bufferBytes = model.buffers[std::size_t(view.buffer)].data.size();
        const std::size_t stride = view.byteStride != 0 ? view.byteStride : elementBytes;
        const bool viewFits = view.byteOffset <= bufferBytes && view.byteLength <= bufferBytes - view.byteOffset;
        if (!viewFits || !runFits(view.byteLength, offset, count, elementBytes, stride))
            refuse(name, what + " reach past the end of buffer view " + std::to_string(viewIndex) + " or its buffer");
        ElementRun run;
        run.first = model.buffers[std::size_t(view.buffer)].data.data() + view.byteOffset + offset;
        run.stride = stride;
        return run;
    }

    template <typename Write>
    void forEachSparseValue(const tinygltf::Accessor& a, std::size_t elementBytes, const std::string& what,
                            Write write) const {
        if (!a.sparse.isSparse || a.sparse.count <= 0)
            return;
        const auto count = std::size_t(a.sparse.count);
        const int indexType = a.sparse.indices.componentType;
        if (indexType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && indexType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
            indexType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
            refuse(name, what + ": sparse indices are not unsigned integers");
        if (a.sparse.indices.byteOffset < 0 || a.sparse.values.byteOffset < 0)
            refuse(name, what + ": sparse offset below zero");
        const auto indexBytes = std::size_t(componentBytes(indexType));
        // Sparse arrays are tightly packed whatever their views' strides.
        const ElementRun indices =
            packed(a.sparse.indices.bufferView, std::size_t(a.sparse.indices.byteOffset), count, indexBytes, what);
        const ElementRun values =
            packed(a.sparse.values.bufferView, std::size_t(a.sparse.values.byteOffset), count, elementBytes, what);
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint32_t i = indexValue(indices.at(k), indexType);
            if (i >= a.count)
                refuse(name, what + ": sparse index " + std::to_string(i) + " of " + std::to_string(a.count));
            write(i, values.at(k));
        }
    }

    ElementRun packed(int viewIndex, std::size_t offset, std::size_t count, std::size_t elementBytes,
                      const std::string& what) const {
        ElementRun run = elements(viewIndex, offset, 1, 0, what);
        const tinygltf::BufferView& view = model.bufferViews[std::size_t(viewIndex)];
        if (offset > view.byteLength || count > (view.byteLength - offset) / elementBytes)
            refuse(name, what + ": sparse data reach past the end of buffer view " + std::to_string(viewIndex));
        run.stride = elementBytes;
        return run;
    }

    const tinygltf::Model& model;
    const std::string& name;
};

// ---- meshes

// The counter-clockwise unit normal of a triangle, (0, 0, 0) where it has
// none, in double precision so that thin valid triangles keep a direction:
// what the OBJ import gives a corner without a normal.
glm::vec3 faceNormal(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    const glm::dvec3 n = glm::cross(glm::dvec3(b) - glm::dvec3(a), glm::dvec3(c) - glm::dvec3(a));
    const double length = glm::length(n);
    if (!(length > 0.0) || !std::isfinite(length)) return glm::vec3(0.0f);
    return glm::vec3(n / length);
}

// The triangles of a primitive as a list of corners, for its mode; strips
// alternate their winding so that every triangle faces as the first does.
std::vector<std::uint32_t> triangleList(const std::vector<std::uint32_t>& corners, int mode) {
    if (mode == TINYGLTF_MODE_TRIANGLES)
        return std::vector<std::uint32_t>(corners.begin(), corners.begin() + std::ptrdiff_t(corners.size() / 3 * 3));
    std::vector<std::uint32_t> out;
    if (corners.size() < 3)
        return out;
    out.reserve((corners.size() - 2) * 3);
    for (std::size_t i = 0; i + 2 < corners.size(); ++i) {
        if (mode == TINYGLTF_MODE_TRIANGLE_FAN)
            out.insert(out.end(), {corners[0], corners[i + 1], corners[i + 2]});
        else if (i % 2 == 0)
            out.insert(out.end(), {corners[i], corners[i + 1], corners[i + 2]});
        else
            out.insert(out.end(), {corners[i + 1], corners[i], corners[i + 2]});
    }
    return out;
}

struct VertexKeyHash {
    std::size_t operator()(const VertexKey& key) const { return std::size_t(hashVertexKey(key)); }
};

// A vertex without normals in the file is told apart by the corner it
// came from and the face normal it takes, so that its other attributes stay
// its own.
struct CornerKey {
    std::uint32_t vertex;
    glm::vec3 normal;
    bool operator==(const CornerKey& other) const { return vertex == other.vertex && normal == other.normal; }
};

struct CornerKeyHash {
    std::size_t operator()(const CornerKey& key) const {
        std::size_t h = key.vertex;
        for (int i = 0; i < 3; ++i) h = h * 1000003u ^ std::hash<float>()(key.normal[i]);
        return h;
    }
};

// A primitive's attributes as the file gives them, flat; the optional ones
// are empty when absent.
struct PrimitiveVertices {
    std::vector<float> positions, normals, texCoords, tangents, texCoords1, colours;

    std::size_t count() const { return positions.size() / 3; }
    bool hasExtras() const { return !tangents.empty() || !texCoords1.empty() || !colours.empty(); }
};

template <typename Vec> Vec vecAt(const std::vector<float>& v, std::size_t i, Vec absent) {
    constexpr int n = Vec::length();
    if (v.empty()) return absent;
    Vec out;
    for (int c = 0; c < n; ++c) out[c] = v[std::size_t(n) * i + std::size_t(c)];
    return out;
}

// Appends the value of an optional attribute for a new vertex: once any
// primitive of the mesh has it, every vertex of the mesh has a value.
template <typename Vec>
void appendOptional(std::vector<Vec>& to, std::size_t vertexIndex, const std::vector<float>& from, std::size_t i,
                    Vec absent) {
    if (from.empty() && to.empty()) return;
    to.resize(vertexIndex, absent);
    to.push_back(vecAt(from, i, absent));
}

void padOptional(MeshDescription& mesh) {
    const std::size_t n = mesh.positions.size();
    if (!mesh.tangents.empty()) mesh.tangents.resize(n, glm::vec4(0.0f));
    if (!mesh.texCoords1.empty()) mesh.texCoords1.resize(n, glm::vec2(0.0f));
    if (!mesh.colours.empty()) mesh.colours.resize(n, glm::vec4(1.0f));
}

class MeshBuilder {
public:
    MeshBuilder(const GltfReader& reader, const std::string& name) : reader(reader), name(name) {}

    // Appends the primitive's triangles as one range; false for points and
    // lines, which are skipped. `tangentSet` (0 or 1) is the texture
    // coordinate set of the material's normal map, whose tangents are
    // generated when the file gives none; -1 for a material without one.
    bool add(MeshDescription& mesh, const tinygltf::Primitive& primitive, int material, int tangentSet,
             const std::string& what) {
        const int mode = primitive.mode < 0 ? TINYGLTF_MODE_TRIANGLES : primitive.mode;
        if (mode >= TINYGLTF_MODE_POINTS && mode <= TINYGLTF_MODE_LINE_STRIP)
            return false;
        if (mode > TINYGLTF_MODE_TRIANGLE_FAN)
            refuse(name, what + " has mode " + std::to_string(mode));
        const PrimitiveVertices v = vertices(primitive, what);
        const std::size_t vertexCount = v.count();

        std::vector<std::uint32_t> corners;
        if (primitive.indices >= 0) {
            corners = reader.indices(primitive.indices, what + " indices");
            for (std::uint32_t i : corners)
                if (i >= vertexCount)
                    refuse(name, what + " uses vertex " + std::to_string(i) + " of " + std::to_string(vertexCount));
        } else {
            if (vertexCount > std::numeric_limits<std::uint32_t>::max())
                refuse(name, what + " has too many vertices");
            corners.resize(vertexCount);
            for (std::size_t i = 0; i < vertexCount; ++i) corners[i] = std::uint32_t(i);
        }
        const std::vector<std::uint32_t> triangles = triangleList(corners, mode);
        if (triangles.empty())
            return true;

        const std::size_t firstIndex = mesh.indices.size();
        const std::size_t firstVertex = mesh.positions.size();
        if (!v.normals.empty())
            addSmooth(mesh, v, triangles, what);
        else
            addFlat(mesh, v, triangles, what);
        padOptional(mesh);
        if (tangentSet >= 0 && v.tangents.empty()) {
            generateTangents(mesh, firstVertex, firstIndex, tangentSet);
            checkRoom(mesh.positions.size(), mesh.indices.size(), what);
        }
        mesh.ranges.push_back(MeshRange{std::uint32_t(firstIndex), std::uint32_t(triangles.size()), material});
        return true;
    }

private:
    PrimitiveVertices vertices(const tinygltf::Primitive& primitive, const std::string& what) const {
        PrimitiveVertices v;
        const auto position = primitive.attributes.find("POSITION");
        if (position == primitive.attributes.end())
            refuse(name, what + " has no positions");
        v.positions = reader.floats(position->second, 3, what + " positions");
        const std::size_t count = v.count();
        v.normals = attribute(primitive, "NORMAL", 3, count, what);
        v.texCoords = attribute(primitive, "TEXCOORD_0", 2, count, what);
        v.tangents = attribute(primitive, "TANGENT", 4, count, what);
        v.texCoords1 = attribute(primitive, "TEXCOORD_1", 2, count, what);
        v.colours = colours(primitive, count, what);
        return v;
    }

    void addSmooth(MeshDescription& mesh, const PrimitiveVertices& v, const std::vector<std::uint32_t>& triangles,
                   const std::string& what) const {
        const std::size_t base = mesh.positions.size();
        checkRoom(base + v.count(), mesh.indices.size() + triangles.size(), what);
        for (std::size_t i = 0; i < v.count(); ++i) appendVertex(mesh, v, i, vecAt(v.normals, i, glm::vec3(0.0f)));
        for (std::uint32_t i : triangles) mesh.indices.push_back(std::uint32_t(base + i));
    }

    // Each corner takes its triangle's normal, and corners that agree in
    // everything are one vertex again.
    void addFlat(MeshDescription& mesh, const PrimitiveVertices& v, const std::vector<std::uint32_t>& triangles,
                 const std::string& what) const {
        std::unordered_map<VertexKey, std::uint32_t, VertexKeyHash> vertices;
        std::unordered_map<CornerKey, std::uint32_t, CornerKeyHash> cornerVertices;
        checkRoom(mesh.positions.size() + triangles.size(), mesh.indices.size() + triangles.size(), what);
        for (std::size_t t = 0; t < triangles.size(); t += 3) {
            const glm::vec3 corner[3] = {vecAt(v.positions, triangles[t], glm::vec3(0.0f)),
                                         vecAt(v.positions, triangles[t + 1], glm::vec3(0.0f)),
                                         vecAt(v.positions, triangles[t + 2], glm::vec3(0.0f))};
            const glm::vec3 normal = faceNormal(corner[0], corner[1], corner[2]);
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t source = triangles[t + std::size_t(c)];
                const auto next = std::uint32_t(mesh.positions.size());
                // Corners that differ only in attributes the Phong key does
                // not hold stay apart.
                const std::pair<std::uint32_t, bool> found =
                    v.hasExtras() ? inserted(cornerVertices.emplace(CornerKey{source, normal}, next))
                                  : inserted(vertices.emplace(
                                        vertexKey(corner[c], normal, vecAt(v.texCoords, source, glm::vec2(0.0f))), next));
                if (found.second) appendVertex(mesh, v, source, normal);
                mesh.indices.push_back(found.first);
            }
        }
    }

    // An emplace's vertex and whether it is new.
    template <typename Emplaced> static std::pair<std::uint32_t, bool> inserted(const Emplaced& e) {
        return {e.first->second, e.second};
    }

    static void appendVertex(MeshDescription& mesh, const PrimitiveVertices& v, std::size_t i,
                             const glm::vec3& normal) {
        const std::size_t at = mesh.positions.size();
        mesh.positions.push_back(vecAt(v.positions, i, glm::vec3(0.0f)));
        mesh.normals.push_back(normal);
        mesh.texCoords.push_back(vecAt(v.texCoords, i, glm::vec2(0.0f)));
        appendOptional(mesh.tangents, at, v.tangents, i, glm::vec4(0.0f));
        appendOptional(mesh.texCoords1, at, v.texCoords1, i, glm::vec2(0.0f));
        appendOptional(mesh.colours, at, v.colours, i, glm::vec4(1.0f));
    }

    std::vector<float> attribute(const tinygltf::Primitive& primitive, const char* attribute, int components,
                                 std::size_t vertexCount, const std::string& what) const {
        const auto found = primitive.attributes.find(attribute);
        if (found == primitive.attributes.end())
            return {};
        std::vector<float> values = reader.floats(found->second, components, what + " " + attribute);
        if (values.size() / std::size_t(components) != vertexCount)
            refuse(name, what + " has " + std::to_string(values.size() / std::size_t(components)) + " " + attribute +
                             " values for " + std::to_string(vertexCount) + " positions");
        return values;
    }

    // COLOR_0 as RGBA: an RGB one is opaque.
    std::vector<float> colours(const tinygltf::Primitive& primitive, std::size_t vertexCount,
                               const std::string& what) const {
        const auto found = primitive.attributes.find("COLOR_0");
        if (found == primitive.attributes.end())
            return {};
        if (reader.components(found->second, what + " COLOR_0") != 3)
            return attribute(primitive, "COLOR_0", 4, vertexCount, what);
        const std::vector<float> rgb = attribute(primitive, "COLOR_0", 3, vertexCount, what);
        std::vector<float> rgba;
        rgba.reserve(vertexCount * 4);
        for (std::size_t i = 0; i < vertexCount; ++i) rgba.insert(rgba.end(), {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 1.0f});
        return rgba;
    }

    void checkRoom(std::size_t vertices, std::size_t indices, const std::string& what) const {
        constexpr std::size_t most = std::numeric_limits<std::uint32_t>::max();
        if (vertices > most || indices > most)
            refuse(name, what + " makes its mesh too large to index");
    }

    const GltfReader& reader;
    const std::string& name;
};

// ---- materials

// The Blinn-Phong exponent for a roughness, through alpha = roughness² and
// n = 2 / alpha² - 2, the exponent whose highlight matches the width of a
// GGX lobe of that alpha; 1 to 1000, as the lighting clamps it.
float exponentForRoughness(double roughness) {
    const double alpha = std::clamp(roughness, 0.0, 1.0) * std::clamp(roughness, 0.0, 1.0);
    const double n = alpha > 0.0 ? 2.0 / (alpha * alpha) - 2.0 : 1000.0;
    return static_cast<float>(std::clamp(n, 1.0, 1000.0));
}

TextureWrap wrapMode(int mode) {
    switch (mode) {
    case TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE: return TextureWrap::ClampToEdge;
    case TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT: return TextureWrap::MirroredRepeat;
    default: return TextureWrap::Repeat;
    }
}

double number(const tinygltf::Value& object, const char* key, double fallback) {
    if (!object.IsObject()) return fallback;
    const tinygltf::Value& v = object.Get(key);
    return v.IsNumber() ? v.GetNumberAsDouble() : fallback;
}

glm::vec3 colour(const tinygltf::Value& object, const char* key, glm::vec3 fallback) {
    if (!object.IsObject()) return fallback;
    const tinygltf::Value& v = object.Get(key);
    if (!v.IsArray() || v.ArrayLen() < 3) return fallback;
    for (int i = 0; i < 3; ++i)
        fallback[i] = v.Get(i).IsNumber() ? static_cast<float>(v.Get(i).GetNumberAsDouble()) : fallback[i];
    return fallback;
}

glm::vec3 colour(const std::vector<double>& factor) {
    return factor.size() >= 3 ? glm::vec3(factor[0], factor[1], factor[2]) : glm::vec3(1.0f);
}

FaceSides facesOf(const tinygltf::Material& m) {
    return m.doubleSided ? FaceSides::BothSides : FaceSides::FrontOnly;
}
// glTF materials as this renderer's physically based ones: factors,
// textures with their coordinate sets, samplers and transforms, and the
// alpha and sidedness settings.
class PbrMaterialMapper {
public:
    explicit PbrMaterialMapper(const tinygltf::Model& model) : model(model) {}

    PbrMaterialDescription metallicRoughness(const tinygltf::Material& m) const {
        PbrMaterialDescription out;
        const tinygltf::PbrMetallicRoughness& pbr = m.pbrMetallicRoughness;
        if (pbr.baseColorFactor.size() == 4)
            out.baseColorFactor = glm::vec4(pbr.baseColorFactor[0], pbr.baseColorFactor[1], pbr.baseColorFactor[2],
                                            pbr.baseColorFactor[3]);
        out.metallic = static_cast<float>(std::clamp(pbr.metallicFactor, 0.0, 1.0));
        out.roughness = static_cast<float>(std::clamp(pbr.roughnessFactor, 0.0, 1.0));
        out.baseColorMap = slot(pbr.baseColorTexture.index, pbr.baseColorTexture.texCoord, pbr.baseColorTexture.extensions);
        out.metallicRoughnessMap = slot(pbr.metallicRoughnessTexture.index, pbr.metallicRoughnessTexture.texCoord,
                                        pbr.metallicRoughnessTexture.extensions);
        out.normalMap = slot(m.normalTexture.index, m.normalTexture.texCoord, m.normalTexture.extensions);
        out.normalScale = static_cast<float>(m.normalTexture.scale);
        out.occlusionMap = slot(m.occlusionTexture.index, m.occlusionTexture.texCoord, m.occlusionTexture.extensions);
        out.occlusionStrength = static_cast<float>(std::clamp(m.occlusionTexture.strength, 0.0, 1.0));
        out.emissiveMap = slot(m.emissiveTexture.index, m.emissiveTexture.texCoord, m.emissiveTexture.extensions);
        out.emissive = colour(m.emissiveFactor, glm::vec3(0.0f)) * emissiveStrength(m);
        out.alphaMode = m.alphaMode == "MASK" ? AlphaMode::Mask : m.alphaMode == "BLEND" ? AlphaMode::Blend
                                                                                         : AlphaMode::Opaque;
        out.alphaCutoff = static_cast<float>(m.alphaCutoff);
        out.doubleSided = m.doubleSided;
        return out;
    }

    // A specular-glossiness material as the dielectric nearest to it: its
    // diffuse colour and map as the base colour, roughness 1 - glossiness.
    PbrMaterialDescription specularGlossiness(const tinygltf::Value& e) const {
        PbrMaterialDescription out;
        const tinygltf::Value& diffuse = e.Get("diffuseFactor");
        for (int i = 0; i < 4 && diffuse.IsArray() && diffuse.ArrayLen() == 4; ++i)
            if (diffuse.Get(i).IsNumber()) out.baseColorFactor[i] = static_cast<float>(diffuse.Get(i).GetNumberAsDouble());
        out.metallic = 0.0f;
        out.roughness = static_cast<float>(1.0 - std::clamp(number(e, "glossinessFactor", 1.0), 0.0, 1.0));
        const tinygltf::Value& texture = e.Get("diffuseTexture");
        out.baseColorMap = slot(static_cast<int>(number(texture, "index", -1)),
                                static_cast<int>(number(texture, "texCoord", 0)), {});
        return out;
    }

private:
    static float emissiveStrength(const tinygltf::Material& m) {
        const auto found = m.extensions.find("KHR_materials_emissive_strength");
        return found != m.extensions.end()
                   ? static_cast<float>(std::max(number(found->second, "emissiveStrength", 1.0), 0.0))
                   : 1.0f;
    }

    static glm::vec3 colour(const std::vector<double>& factor, glm::vec3 fallback) {
        return factor.size() >= 3 ? glm::vec3(factor[0], factor[1], factor[2]) : fallback;
    }

    // A texture read through a coordinate set this renderer does not carry
    // (beyond TEXCOORD_1), or naming no image it can decode, is absent.
    PbrTextureSlot slot(int textureIndex, int texCoord, const tinygltf::ExtensionMap& extensions) const {
        PbrTextureSlot out;
        const auto transform = extensions.find("KHR_texture_transform");
        if (transform != extensions.end()) {
            out.transform = uvTransform(transform->second);
            texCoord = static_cast<int>(number(transform->second, "texCoord", texCoord));
        }
        out.texCoord = texCoord;
        if (textureIndex < 0 || std::size_t(textureIndex) >= model.textures.size() || texCoord < 0 || texCoord > 1)
            return out;
        const tinygltf::Texture& texture = model.textures[std::size_t(textureIndex)];
        if (texture.source >= 0 && std::size_t(texture.source) < model.images.size())
            out.image = texture.source;
        if (texture.sampler >= 0 && std::size_t(texture.sampler) < model.samplers.size())
            out.sampler = sampler(model.samplers[std::size_t(texture.sampler)]);
        return out;
    }

    static SamplerDescription sampler(const tinygltf::Sampler& s) {
        SamplerDescription out;
        out.wrapS = wrapMode(s.wrapS);
        out.wrapT = wrapMode(s.wrapT);
        out.magFilter = s.magFilter == TINYGLTF_TEXTURE_FILTER_NEAREST ? TextureFilter::Nearest : TextureFilter::Linear;
        out.minFilter = minFilter(s.minFilter);
        return out;
    }

    static TextureFilter minFilter(int filter) {
        switch (filter) {
        case TINYGLTF_TEXTURE_FILTER_NEAREST: return TextureFilter::Nearest;
        case TINYGLTF_TEXTURE_FILTER_LINEAR: return TextureFilter::Linear;
        case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST: return TextureFilter::NearestMipmapNearest;
        case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST: return TextureFilter::LinearMipmapNearest;
        case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR: return TextureFilter::NearestMipmapLinear;
        default: return TextureFilter::LinearMipmapLinear;
        }
    }

    // KHR_texture_transform's translation x rotation x scale, as rows.
    static UvTransform uvTransform(const tinygltf::Value& e) {
        const glm::vec2 offset = pair(e, "offset", glm::vec2(0.0f));
        const glm::vec2 scale = pair(e, "scale", glm::vec2(1.0f));
        const float rotation = static_cast<float>(number(e, "rotation", 0.0));
        const float c = std::cos(rotation), s = std::sin(rotation);
        UvTransform out;
        out.row0 = glm::vec3(c * scale.x, s * scale.y, offset.x);
        out.row1 = glm::vec3(-s * scale.x, c * scale.y, offset.y);
        return out;
    }

    static glm::vec2 pair(const tinygltf::Value& object, const char* key, glm::vec2 fallback) {
        const tinygltf::Value& v = object.Get(key);
        if (!v.IsArray() || v.ArrayLen() != 2) return fallback;
        for (int i = 0; i < 2; ++i)
            if (v.Get(i).IsNumber()) fallback[i] = static_cast<float>(v.Get(i).GetNumberAsDouble());
        return fallback;
    }

    const tinygltf::Model& model;
};

class MaterialMapper {
public:
    explicit MaterialMapper(const tinygltf::Model& model) : model(model), pbrMapper(model) {}

    MaterialDescription map(const tinygltf::Material& m) const {
        MaterialDescription out;
        glm::vec3 specular;
        double roughness;
        const auto specGloss = m.extensions.find("KHR_materials_pbrSpecularGlossiness");
        if (specGloss != m.extensions.end()) {
            const tinygltf::Value& e = specGloss->second;
            out.diffuse = colour(e, "diffuseFactor", glm::vec3(1.0f));
            out.diffuseMap = slot(textureInfo(e, "diffuseTexture"));
            specular = colour(e, "specularFactor", glm::vec3(1.0f));
            roughness = 1.0 - number(e, "glossinessFactor", 1.0);
            out.specularMap = slot(textureInfo(e, "specularGlossinessTexture"));
            out.pbr = pbrMapper.specularGlossiness(e);
        } else {
            const tinygltf::PbrMetallicRoughness& pbr = m.pbrMetallicRoughness;
            out.diffuse = colour(pbr.baseColorFactor);
            out.diffuseMap = slot(pbr.baseColorTexture.index, pbr.baseColorTexture.texCoord);
            // A dielectric reflects about 4% whatever its colour; a metal
            // reflects its base colour.
            const float metallic = static_cast<float>(std::clamp(pbr.metallicFactor, 0.0, 1.0));
            specular = glm::mix(glm::vec3(0.04f), out.diffuse, metallic);
            roughness = pbr.roughnessFactor;
        }
        out.specular = specular;
        out.p = specularP(exponentForRoughness(roughness));
        out.ambient = 0.2f * out.diffuse;
        out.ambientMap = out.diffuseMap;
        out.sides = facesOf(m);
        if (specGloss == m.extensions.end()) {
            out.pbr = pbrMapper.metallicRoughness(m);
            out.shading = ShadingModel::Pbr;
        }
        return out;
    }

    // glTF's default material: white, fully metallic and rough.
    MaterialDescription fallback() const { return map(tinygltf::Material{}); }

private:
    std::pair<int, int> textureInfo(const tinygltf::Value& object, const char* key) const {
        const tinygltf::Value& info = object.IsObject() ? object.Get(key) : object;
        return {static_cast<int>(number(info, "index", -1)), static_cast<int>(number(info, "texCoord", 0))};
    }
    TextureSlot slot(std::pair<int, int> info) const { return slot(info.first, info.second); }

    // A map read through another coordinate set than the first, or naming
    // no image this importer can decode (a texture given only by an
    // extension, such as a DDS one), stays white.
    TextureSlot slot(int textureIndex, int texCoord) const {
        TextureSlot out;
        if (textureIndex < 0 || std::size_t(textureIndex) >= model.textures.size() || texCoord != 0)
            return out;
        const tinygltf::Texture& texture = model.textures[std::size_t(textureIndex)];
        if (texture.source >= 0 && std::size_t(texture.source) < model.images.size())
            out.image = texture.source;
        if (texture.sampler >= 0 && std::size_t(texture.sampler) < model.samplers.size()) {
            out.wrapS = wrapMode(model.samplers[std::size_t(texture.sampler)].wrapS);
            out.wrapT = wrapMode(model.samplers[std::size_t(texture.sampler)].wrapT);
        }
        return out;
    }

    const tinygltf::Model& model;
    PbrMaterialMapper pbrMapper;
};

// ---- images

std::string percentDecoded(const std::string& uri) {
    std::string out;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
            out += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

ImageSource imageSource(const tinygltf::Image& image, std::size_t index, const GltfReader& reader,
                        const std::string& name, const std::string& folder) {
    ImageSource out;
    if (image.bufferView >= 0) {
        out.embedded = true;
        out.bytes = reader.viewBytes(image.bufferView, "image " + std::to_string(index));
    } else if (!image.image.empty()) {
        out.embedded = true;
        out.bytes = image.image;
    } else if (!image.uri.empty()) {
        // The folder is prefixed as a string: a path operator would let an
        // absolute URI replace it.
        out.path = fs::path(folder + percentDecoded(image.uri)).lexically_normal().string();
        out.key = out.path;
        return out;
    }
    out.key = out.embedded ? name + "#image" + std::to_string(index) : "";
    return out;
}

// ---- lights

// The KHR_lights_punctual light a node names, if any; an index outside the
// file's lights is refused like any other.
int lightIndexOf(const tinygltf::Node& n) {
    const auto found = n.extensions.find("KHR_lights_punctual");
    return found == n.extensions.end() ? -1 : static_cast<int>(number(found->second, "light", -1));
}

// A type other than spot or directional is taken as a point light; the
// spot's cone is kept inside 0 <= inner <= outer <= a right angle, as the
// extension demands, and a negative intensity or range as 0.
LightDescription lightDescription(const tinygltf::Light& light, int node) {
    LightDescription out;
    out.type = light.type == "spot"          ? LightDescription::Type::Spot
               : light.type == "directional" ? LightDescription::Type::Directional
                                             : LightDescription::Type::Point;
    out.colour = colour(light.color);
    out.intensity = static_cast<float>(std::max(light.intensity, 0.0));
    out.range = static_cast<float>(std::max(light.range, 0.0));
    out.outerCone = static_cast<float>(std::clamp(light.spot.outerConeAngle, 0.0, 1.5707963267948966));
    out.innerCone = static_cast<float>(std::clamp(light.spot.innerConeAngle, 0.0, double(out.outerCone)));
    out.node = node;
    return out;
}

// ---- nodes

glm::vec3 vec3Of(const std::vector<double>& v, glm::vec3 fallback) {
    return v.size() == 3 ? glm::vec3(v[0], v[1], v[2]) : fallback;
}

// A node's matrix as translation, rotation and scale. glTF requires that a
// matrix be such a product, so the columns' lengths are the scale (one
// negated where the matrix mirrors) and what remains the rotation.
void decompose(const std::vector<double>& m, NodeDescription& node) {
    glm::mat4 matrix(1.0f);
    for (int i = 0; i < 16; ++i) matrix[i / 4][i % 4] = static_cast<float>(m[std::size_t(i)]);
    node.translation = glm::vec3(matrix[3]);
    glm::mat3 basis(matrix);
    for (int i = 0; i < 3; ++i) node.scale[i] = glm::length(basis[i]);
    if (glm::determinant(basis) < 0.0f) node.scale.x = -node.scale.x;
    for (int i = 0; i < 3; ++i)
        if (node.scale[i] != 0.0f) basis[i] /= node.scale[i];
    node.rotation = node.scale.x != 0.0f && node.scale.y != 0.0f && node.scale.z != 0.0f
                        ? glm::normalize(glm::quat_cast(basis))
                        : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

NodeDescription nodeDescription(const tinygltf::Node& n, int parent) {
    NodeDescription node;
    node.parent = parent;
    if (n.matrix.size() == 16) {
        decompose(n.matrix, node);
        return node;
    }
    node.translation = vec3Of(n.translation, node.translation);
    node.scale = vec3Of(n.scale, node.scale);
    if (n.rotation.size() == 4)
        node.rotation = glm::quat(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]),
                                  static_cast<float>(n.rotation[1]), static_cast<float>(n.rotation[2]));
    return node;
}

// The nodes the shown scene reaches, each once.
std::vector<int> sceneRoots(const tinygltf::Model& model) {
    if (!model.scenes.empty()) {
        const int shown = model.defaultScene >= 0 && std::size_t(model.defaultScene) < model.scenes.size()
                              ? model.defaultScene
                              : 0;
        return model.scenes[std::size_t(shown)].nodes;
    }
    std::vector<bool> isChild(model.nodes.size(), false);
    for (const tinygltf::Node& n : model.nodes)
        for (int c : n.children)
            if (c >= 0 && std::size_t(c) < model.nodes.size()) isChild[std::size_t(c)] = true;
    std::vector<int> roots;
    for (std::size_t i = 0; i < model.nodes.size(); ++i)
        if (!isChild[i]) roots.push_back(int(i));
    return roots;
}

class Describer {
public:
    Describer(const tinygltf::Model& model, const std::string& name, const std::string& folder)
        : model(model), name(name), folder(folder), reader(model, name), meshes(reader, name), materials(model) {}

    SceneDescription describe() {
        for (const std::string& required : model.extensionsRequired)
            if (std::find(supportedGltfExtensions().begin(), supportedGltfExtensions().end(), required) ==
                supportedGltfExtensions().end())
                refuse(name, "requires the glTF extension " + required + ", which this importer does not support");
        warnOfUnsupportedExtensions();
        for (const tinygltf::Material& m : model.materials) out.materials.push_back(materials.map(m));
        for (std::size_t i = 0; i < model.images.size(); ++i)
            out.images.push_back(imageSource(model.images[i], i, reader, name, folder));
        addNodes();
        if (skippedPrimitives > 0)
            out.warnings.push_back(name + ": skipped " + std::to_string(skippedPrimitives) +
                                   (skippedPrimitives == 1 ? " primitive" : " primitives") + " of points or lines");
        return std::move(out);
    }

private:
    // Required ones are refused above; the others are drawn without.
    void warnOfUnsupportedExtensions() {
        const std::vector<std::string>& supported = supportedGltfExtensions();
        std::set<std::string> named;
        for (const std::string& used : model.extensionsUsed)
            if (std::find(supported.begin(), supported.end(), used) == supported.end() && named.insert(used).second)
                out.warnings.push_back(name + ": uses the glTF extension " + used +
                                       ", which this importer does not support; drawn without it");
    }

    void addLight(std::size_t node, int described) {
        const int index = lightIndexOf(model.nodes[node]);
        if (index < 0)
            return;
        if (std::size_t(index) >= model.lights.size())
            refuse(name, "node " + std::to_string(node) + " uses light " + std::to_string(index) + " of " +
                             std::to_string(model.lights.size()));
        out.lights.push_back(lightDescription(model.lights[std::size_t(index)], described));
    }

    // Depth first from the roots; the description keeps them in the order
    // of the file, so that node i of the file is the i-th one it reaches.
    void addNodes() {
        const std::size_t count = model.nodes.size();
        std::vector<int> parentOf(count, -2); // -2: not reached
        std::vector<std::pair<int, int>> pending; // (node, parent node or -1)
        for (int root : sceneRoots(model)) pending.emplace_back(root, -1);
        while (!pending.empty()) {
            const auto [node, parent] = pending.back();
            pending.pop_back();
            if (node < 0 || std::size_t(node) >= count)
                refuse(name, "node " + std::to_string(parent) + " has child " + std::to_string(node) + " of " +
                                 std::to_string(count));
            if (parentOf[std::size_t(node)] != -2)
                refuse(name, "node " + std::to_string(node) + " is reached twice: the nodes do not form a tree");
            parentOf[std::size_t(node)] = parent;
            for (int child : model.nodes[std::size_t(node)].children) pending.emplace_back(child, node);
        }
        std::vector<int> described(count, -1);
        for (std::size_t i = 0; i < count; ++i)
            if (parentOf[i] != -2) {
                described[i] = int(out.nodes.size());
                out.nodes.push_back(nodeDescription(model.nodes[i], parentOf[i]));
            }
        for (NodeDescription& node : out.nodes)
            if (node.parent >= 0) node.parent = described[std::size_t(node.parent)];
        for (std::size_t i = 0; i < count; ++i)
            if (described[i] >= 0 && model.nodes[i].mesh >= 0)
                out.instances.push_back(MeshInstance{mesh(model.nodes[i].mesh, int(i)), described[i]});
        for (std::size_t i = 0; i < count; ++i)
            if (described[i] >= 0)
                addLight(i, described[i]);
    }

    int mesh(int index, int node) {
        if (std::size_t(index) >= model.meshes.size())
            refuse(name, "node " + std::to_string(node) + " uses mesh " + std::to_string(index) + " of " +
                             std::to_string(model.meshes.size()));
        const auto known = describedMeshes.find(index);
        if (known != describedMeshes.end())
            return known->second;
        MeshDescription described;
        const tinygltf::Mesh& m = model.meshes[std::size_t(index)];
        for (std::size_t p = 0; p < m.primitives.size(); ++p) {
            const std::string what = "primitive " + std::to_string(p) + " of mesh " + std::to_string(index);
            const int used = material(m.primitives[p].material, what);
            if (!meshes.add(described, m.primitives[p], used, tangentSet(used), what))
                ++skippedPrimitives;
        }
        out.meshes.push_back(std::move(described));
        return describedMeshes[index] = int(out.meshes.size() - 1);
    }

    // The coordinate set of the material's normal map; -1 for none.
    int tangentSet(int material) const {
        const PbrTextureSlot& normalMap = out.materials[std::size_t(material)].pbr.normalMap;
        return normalMap.image >= 0 ? normalMap.texCoord : -1;
    }

    int material(int index, const std::string& what) {
        if (index >= 0 && std::size_t(index) < model.materials.size())
            return index;
        if (index >= 0)
            refuse(name, what + " uses material " + std::to_string(index) + " of " +
                             std::to_string(model.materials.size()));
        if (defaultMaterial < 0) {
            defaultMaterial = int(out.materials.size());
            out.materials.push_back(materials.fallback());
        }
        return defaultMaterial;
    }

    const tinygltf::Model& model;
    const std::string& name;
    const std::string& folder;
    GltfReader reader;
    MeshBuilder meshes;
    MaterialMapper materials;
    SceneDescription out;
    std::unordered_map<int, int> describedMeshes;
    int defaultMaterial = -1;
    std::size_t skippedPrimitives = 0;
};

bool isGlb(const std::vector<unsigned char>& file) { return file.size() >= 4 && std::memcmp(file.data(), "glTF", 4) == 0; }

// tinygltf's messages end in a newline and may run to several lines.
std::string firstLine(const std::string& text) {
    const std::string line = text.substr(0, text.find('\n'));
    return line.empty() ? "not a glTF file" : line;
}

} // namespace

const std::vector<std::string>& supportedGltfExtensions() {
    // Punctual lights become the pool's lights and the sun; specular-
    // glossiness materials are mapped; texture transforms and emissive
    // strength are read into the PBR material; quantised attributes are the
    // integer and normalised accessors every attribute may use; a DDS image
    // is passed over for the texture's own source, or the white fallback.
    static const std::vector<std::string> supported{"KHR_lights_punctual", "KHR_materials_emissive_strength",
                                                    "KHR_materials_pbrSpecularGlossiness", "KHR_mesh_quantization",
                                                    "KHR_texture_transform", "MSFT_texture_dds"};
    return supported;
}

ModelFormat modelFormatOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char first[4] = {};
    if (!in.read(first, 4) && in.gcount() == 0)
        return ModelFormat::Obj;
    if (in.gcount() == 4 && std::memcmp(first, "glTF", 4) == 0)
        return ModelFormat::Gltf;
    in.clear();
    in.seekg(0);
    char c;
    while (in.get(c))
        if (!std::isspace(static_cast<unsigned char>(c))) return c == '{' ? ModelFormat::Gltf : ModelFormat::Obj;
    return ModelFormat::Obj;
}

SceneDescription describeGltf(const std::vector<unsigned char>& file, const std::string& name,
                              const std::string& folder) {
    tinygltf::TinyGLTF loader;
    std::string fsFolder = folder;
    loader.SetFsCallbacks(tinygltf::FsCallbacks{fileExists, asWritten, readWholeFile, neverWrite, &fsFolder});
    loader.SetImageLoader(keepEncoded, nullptr);
    // tinygltf takes the length as 32 bits; a GLB cannot be longer anyway.
    if (file.size() > UINT_MAX)
        refuse(name, "larger than 4 GiB");
    const auto size = static_cast<unsigned int>(file.size());
    tinygltf::Model model;
    std::string error, warning;
    // tinygltf joins the folder and a URI itself, without a separator when
    // the folder ends in one.
    const bool read = isGlb(file) ? loader.LoadBinaryFromMemory(&model, &error, &warning, file.data(), size, folder)
                                  : loader.LoadASCIIFromString(&model, &error, &warning,
                                                               reinterpret_cast<const char*>(file.data()), size, folder);
    if (!read)
        refuse(name, firstLine(error));
    return Describer(model, name, folder).describe();
}

SceneDescription describeGltf(const std::string& path) {
    std::error_code error;
    if (fs::is_directory(path, error))
        refuse(path, "is a directory, not a glTF file");
    std::vector<unsigned char> file;
    std::string unread;
    if (!readWholeFile(&file, &unread, path, nullptr))
        throw std::runtime_error("Cannot open file [" + path + "]");
    const std::size_t slash = path.rfind('/');
    return describeGltf(file, path, slash == std::string::npos ? "./" : path.substr(0, slash + 1));
}
