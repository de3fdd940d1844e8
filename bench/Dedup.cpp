// The vertex de-duplication strategies the import benchmark compares, each a
// map of its own over the same corners.

#include "Dedup.h"

#include "ObjMesh.h"

#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <unordered_map>

namespace {

// The importer's own vertex identity and hash (ObjMesh.h), so that the maps
// differ only in how they find a key.
using Key = VertexKey;

// One face corner, with its key and hash worked out once, before the maps see it. The plain values
// stay beside the key because append writes them out and OrderedHash32 hashes them directly.
struct Corner {
    glm::vec3 position, normal;
    glm::vec2 texCoord; // as in the file
    Key key;
    std::uint64_t hash;
};

struct KeyHash {
    std::size_t operator()(const Key& k) const { return std::size_t(hashVertexKey(k)); }
};

// Appends a new vertex; every map below does this the same way.
std::uint32_t append(DedupResult& out, const Corner& c) {
    // The size before the push is the new vertex's number, so the three arrays must grow together.
    const auto vertex = std::uint32_t(out.positions.size());
    out.positions.push_back(c.position);
    out.normals.push_back(c.normal);
    // Flips v for the output: 0.25 in the file is stored as 0.75.
    out.texCoords.emplace_back(c.texCoord.x, 1.0f - c.texCoord.y);
    return vertex;
}

// Nothing but the 32-bit key is stored or compared, so equal keys mean the same vertex here. A
// std::map cannot reserve, hence the ignored size.
class OrderedHash32 {
public:
    OrderedHash32(DedupResult& out, std::size_t) : out(out) {}
    void prefetch(const Corner&) const {}
    std::uint32_t insert(const Corner& c) {
        const auto key = static_cast<std::int32_t>(static_cast<std::uint32_t>(
            hash_combine(0, c.position.x, c.position.y, c.position.z, c.normal.x, c.normal.y, c.normal.z,
                         c.texCoord.x, c.texCoord.y)));
        // One look-up serves both cases; the 0 is a placeholder that a fresh entry replaces with
        // its real vertex number.
        const auto [it, fresh] = map.try_emplace(key, 0);
        if (fresh)
            it->second = static_cast<std::int32_t>(append(out, c));
        return static_cast<std::uint32_t>(it->second);
    }

private:
    DedupResult& out;
    std::map<std::int32_t, std::int32_t> map;
};

// Compares whole keys, so a hash collision costs time but merges nothing. The reservation spares
// rehashing up to the expected number of vertices.
class UnorderedValues {
public:
    UnorderedValues(DedupResult& out, std::size_t expected) : out(out) { map.reserve(expected); }
    void prefetch(const Corner&) const {}
    std::uint32_t insert(const Corner& c) {
        const auto [it, fresh] = map.try_emplace(c.key, 0);
        if (fresh)
            it->second = append(out, c);
        return it->second;
    }

private:
    DedupResult& out;
    std::unordered_map<Key, std::uint32_t, KeyHash> map;
};

// Marks a free slot. Zero could not, being the first vertex's number.
constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

// Linear probing over a power-of-two table kept at most half full; the slot
// of a hash is its top bits.
template <typename Slot> class OpenTable {
protected:
    explicit OpenTable(std::size_t expected) {
        // Starts at 16 slots and doubles until twice the expected count fits: 100 expected
        // vertices need 200 slots, so shift falls from 60 to 56, giving 256.
        while ((std::size_t(1) << (64 - shift)) < expected * 2)
            --shift;
        slots.assign(std::size_t(1) << (64 - shift), Slot{});
    }
    std::size_t home(std::uint64_t h) const { return std::size_t(h >> shift); }
    // The size is a power of two, so masking with size - 1 wraps a probe from the last slot to the
    // first.
    std::size_t mask() const { return slots.size() - 1; }
    // Doubles the table and places every filled slot again at the hash that
    // `hashOf` gives it.
    template <typename HashOf> void grow(HashOf hashOf) {
        std::vector<Slot> old(slots.size() * 2);
        old.swap(slots);
        // One more hash bit now picks the slot, matching the doubled size; home must not be called
        // before this.
        --shift;
        for (const Slot& s : old) {
            if (s.vertex == none)
                continue;
            std::size_t i = home(hashOf(s));
            // The old slots hold distinct keys, so finding a free place needs no comparison.
            while (slots[i].vertex != none)
                i = (i + 1) & mask();
            slots[i] = s;
        }
    }

    unsigned shift = 60;
    std::vector<Slot> slots;
};

struct KeySlot {
    Key key{};
    std::uint32_t vertex = none;
};

// Keeps the key in the slot, so a probe is settled without reading the output arrays.
class FlatKeys : OpenTable<KeySlot> {
public:
    FlatKeys(DedupResult& out, std::size_t expected) : OpenTable(expected), out(out) {}
    void prefetch(const Corner& c) const { __builtin_prefetch(&slots[home(c.hash)]); }
    std::uint32_t insert(const Corner& c) {
        // The loop ends because at least half of the slots are free on entry, so it meets either
        // the key or a gap.
        for (std::size_t i = home(c.hash);; i = (i + 1) & mask()) {
            KeySlot& s = slots[i];
            if (s.vertex == none) {
                s = KeySlot{c.key, append(out, c)};
                // Each filled slot stands for one output vertex, so the array's size is also the
                // table's load. Growing replaces the slots and leaves s dangling, which is why the
                // number returned comes from the array.
                if (out.positions.size() * 2 > slots.size())
                    grow();
                return out.positions.size() - 1;
            }
            if (s.key == c.key)
                return s.vertex;
        }
    }

private:
    void grow() {
        OpenTable::grow([](const KeySlot& s) { return hashVertexKey(s.key); });
    }

    DedupResult& out;
};

struct TagSlot {
    std::uint32_t vertex = none;
    std::uint32_t tag = 0;
};

// Slots stay small because a vertex's values are read back from the output arrays. fileV adds the
// unflipped v, which the flipped one cannot always restore: 1e-9 flips to 1.0f, and back to 0.
class FlatTagged : OpenTable<TagSlot> {
public:
    FlatTagged(DedupResult& out, std::size_t expected) : OpenTable(expected), out(out) { fileV.reserve(expected); }
    void prefetch(const Corner& c) const { __builtin_prefetch(&slots[home(c.hash)]); }
    std::uint32_t insert(const Corner& c) {
        // The tag is the hash's low 32 bits while the slot comes from its top bits, so neighbours
        // in a run usually differ in tag and skip the full comparison.
        const auto tag = std::uint32_t(c.hash);
        for (std::size_t i = home(c.hash);; i = (i + 1) & mask()) {
            TagSlot& s = slots[i];
            if (s.vertex == none) {
                s = TagSlot{append(out, c), tag};
                // Must precede grow, which rebuilds every stored vertex's key, this one's
                // included, through fileV.
                fileV.push_back(c.texCoord.y);
                if (fileV.size() * 2 > slots.size())
                    grow();
                return s.vertex;
            }
            if (s.tag == tag && keyOf(s.vertex) == c.key)
                return s.vertex;
        }
    }

private:
    Key keyOf(std::uint32_t v) const {
        const glm::vec3& p = out.positions[v];
        const glm::vec3& n = out.normals[v];
        return vertexKey(p, n, glm::vec2(out.texCoords[v].x, fileV[v]));
    }
    void grow() {
        // The tag lacks the top bits that choose a slot, so the full hash is computed again from
        // the values.
        OpenTable::grow([this](const TagSlot& s) { return hashVertexKey(keyOf(s.vertex)); });
    }

    DedupResult& out;
    std::vector<float> fileV;
};

Corner read(const tinyobj::attrib_t& a, const tinyobj::index_t& i) {
    Corner c;
    const float* p = &a.vertices[std::size_t(i.vertex_index) * 3];
    c.position = glm::vec3(p[0], p[1], p[2]);
    c.normal = glm::vec3(0.0f);
    // A negative index means the corner has no normal. The zeros set above then enter the key, so
    // such a corner matches one whose normal is given as zero.
    if (i.normal_index >= 0) {
        const float* n = &a.normals[std::size_t(i.normal_index) * 3];
        c.normal = glm::vec3(n[0], n[1], n[2]);
    }
    c.texCoord = glm::vec2(0.0f);
    if (i.texcoord_index >= 0) {
        const float* t = &a.texcoords[std::size_t(i.texcoord_index) * 2];
        c.texCoord = glm::vec2(t[0], t[1]);
    }
    c.key = vertexKey(c.position, c.normal, c.texCoord);
    c.hash = hashVertexKey(c.key);
    return c;
}

// Corners go a batch at a time, as in the importer: keys first, then the
// table's prefetches, then the look-ups.
template <typename Map>
DedupResult run(const tinyobj::attrib_t& attrib, const std::vector<tinyobj::shape_t>& shapes) {
    std::size_t corners = 0;
    for (const tinyobj::shape_t& s : shapes)
        corners += s.mesh.indices.size();
    DedupResult out;
    // Only an estimate: a cube with 8 positions and 36 corners reserves 8, though separate face
    // normals make 24 vertices. The arrays and maps grow past it, while the index count is exact.
    const std::size_t expected = std::min(corners, attrib.vertices.size() / 3);
    out.positions.reserve(expected);
    out.normals.reserve(expected);
    out.texCoords.reserve(expected);
    out.indices.reserve(corners);
    // The map keeps a reference to out and appends to it, so out must be declared first.
    Map map(out, expected);
    constexpr std::size_t batch = 48;
    Corner buffer[batch];
    for (const tinyobj::shape_t& s : shapes) {
        const auto& idx = s.mesh.indices;
        for (std::size_t f = 0; f < idx.size(); f += batch) {
            // The last batch of a shape may be short: 100 corners go as 48, 48 and 4.
            const std::size_t n = std::min(batch, idx.size() - f);
            for (std::size_t i = 0; i < n; ++i)
                buffer[i] = read(attrib, idx[f + i]);
            for (std::size_t i = 0; i < n; ++i)
                map.prefetch(buffer[i]);
            // Inserting in corner order numbers vertices by first appearance and lets a corner
            // find one added earlier in its own batch.
            for (std::size_t i = 0; i < n; ++i)
                out.indices.push_back(map.insert(buffer[i]));
        }
    }
    return out;
}

} // namespace

const char* dedupName(DedupMap map) {
    switch (map) {
    case DedupMap::OrderedHash32:
        return "OrderedHash32";
    case DedupMap::UnorderedValues:
        return "UnorderedValues";
    case DedupMap::FlatKeys:
        return "FlatKeys";
    case DedupMap::FlatTagged:
        return "FlatTagged";
    }
    return "?";
}

// The strategy is chosen once here, and each case has its own instance of run, so no choice is
// made per corner. A value outside the enumeration gives an empty result.
DedupResult deduplicate(DedupMap map, const tinyobj::attrib_t& attrib, const std::vector<tinyobj::shape_t>& shapes) {
    switch (map) {
    case DedupMap::OrderedHash32:
        return run<OrderedHash32>(attrib, shapes);
    case DedupMap::UnorderedValues:
        return run<UnorderedValues>(attrib, shapes);
    case DedupMap::FlatKeys:
        return run<FlatKeys>(attrib, shapes);
    case DedupMap::FlatTagged:
        return run<FlatTagged>(attrib, shapes);
    }
    return {};
}
