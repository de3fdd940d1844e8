// The OBJ parse split at newlines into chunks that worker threads parse side
// by side, joined into the result the parser gives for the whole file.
//
// A chunk is parsed by the parser itself, so every number and index reads as
// it does in one parse of the file. What the parser carries from line to line
// is handled apart from the chunks:
// - the statements that name materials, groups and objects ("usemtl",
//   "mtllib", "g", "o") are cut out of each chunk, which then reads as runs
//   of faces between them, one shape per run. After all chunks are parsed,
//   the statements are parsed once more in file order, each run of faces
//   standing in as one face, and that parse's shapes, names and materials
//   receive the runs' faces;
// - the attribute arrays are joined in chunk order, so positive indices,
//   which count from the file's start, are right as they are. A relative
//   (negative) index counts back from the elements read so far, which in a
//   chunk starts at zero: a chunk with an index that may count back is
//   parsed a second time with one more element of each kind in front, the
//   corners that move are the relative ones, and they are shifted by the
//   elements of the chunks before.

#include "ObjChunks.h"

#include "WorkerGroup.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <istream>
#include <streambuf>

namespace {

// The text of a chunk as a stream, without a copy.
class TextBuffer : public std::streambuf {
public:
    TextBuffer(const char* begin, const char* end) {
        char* b = const_cast<char*>(begin); // only read: no put area is set
        setg(b, b, const_cast<char*>(end));
    }
};

struct Line {
    const char* begin;
    const char* end;  // the terminator or the text's end
    const char* next; // past the terminator
};

// Lines end as the parser ends them: at "\n", "\r\n" or a lone "\r".
Line lineAt(const char* p, const char* end) {
    const char* e = p;
    while (e != end && *e != '\n' && *e != '\r') ++e;
    const char* next = e;
    if (next != end) {
        const bool carriageReturn = *next++ == '\r';
        if (carriageReturn && next != end && *next == '\n') ++next;
    }
    return Line{p, e, next};
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

enum class LineKind { Other, Primitive, Statement };

// Whether an index of this primitive's line may read as negative: it has a
// minus sign, or a number long enough that the parser's atoi, which wraps
// what does not fit an int, may turn it negative.
bool mayCountBack(const char* begin, const char* end) {
    std::size_t digits = 0;
    for (const char* p = begin; p != end; ++p) {
        if (*p == '-') return true;
        digits = *p >= '0' && *p <= '9' ? digits + 1 : 0;
        if (digits >= 10) return true;
    }
    return false;
}

// Tells lines apart as the parser does, from their first word after
// leading blanks; the parser reads a line as a C string, so it ends at a NUL.
LineKind lineKind(const Line& line, bool& mayBeRelative) {
    const char* t = line.begin;
    while (t != line.end && isBlank(*t)) ++t;
    const auto at = [&](std::size_t i) { return std::size_t(line.end - t) > i ? t[i] : '\0'; };
    const char first = at(0);
    if ((first == 'f' || first == 'l' || first == 'p') && isBlank(at(1))) {
        mayBeRelative = mayBeRelative || mayCountBack(t, line.end);
        return LineKind::Primitive;
    }
    const auto startsWith = [&](const char* word) {
        for (std::size_t i = 0; word[i] != '\0'; ++i)
            if (at(i) != word[i]) return false;
        return true;
    };
    if (startsWith("usemtl") || (startsWith("mtllib") && isBlank(at(6))) ||
        ((first == 'g' || first == 'o') && isBlank(at(1))))
        return LineKind::Statement;
    return LineKind::Other;
}

// The faces between two statements, as the chunk's parse gave them.
struct Run {
    tinyobj::mesh_t faces;
    bool lines = false, points = false; // whether it holds any corner of one
};

// A relative corner's components, as bits.
enum : unsigned char { relativePosition = 1, relativeNormal = 2, relativeTexCoord = 4 };

struct RelativeCorner {
    std::size_t run, corner;
    unsigned char components;
};

struct Chunk {
    const char* begin; // into the text, which is let go once the chunks are parsed
    const char* end;
    std::vector<std::string> statements; // statement k follows run k
    std::vector<Run> runs;               // one more than statements
    std::vector<RelativeCorner> relative;
    tinyobj::attrib_t attrib;
    bool parsed = false;
};

bool parseText(const std::string& text, tinyobj::MaterialReader* materials, tinyobj::attrib_t& attrib,
               std::vector<tinyobj::shape_t>& shapes, std::vector<tinyobj::material_t>& materialList) {
    TextBuffer buffer(text.data(), text.data() + text.size());
    std::istream in(&buffer);
    std::string warn, err;
    return tinyobj::LoadObj(&attrib, &shapes, &materialList, &warn, &err, &in, materials, false);
}

// The run a shape of a chunk's parse holds: its name is the run's number.
std::size_t runOf(const tinyobj::shape_t& shape) { return std::size_t(std::stoul(shape.name)); }

// Which components of each corner moved when the chunk was parsed with one
// more element of each kind in front: those that count back.
void findRelativeCorners(Chunk& chunk, const std::string& piece) {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    if (!parseText("v 0 0 0\nvn 0 0 0\nvt 0 0\n" + piece, nullptr, attrib, shapes, materials)) return;
    for (const tinyobj::shape_t& shape : shapes) {
        const std::size_t run = runOf(shape);
        const std::vector<tinyobj::index_t>& first = chunk.runs[run].faces.indices;
        for (std::size_t i = 0; i < first.size(); ++i) {
            const tinyobj::index_t& a = first[i];
            const tinyobj::index_t& b = shape.mesh.indices[i];
            const unsigned char moved = (a.vertex_index != b.vertex_index ? relativePosition : 0) |
                                        (a.normal_index != b.normal_index ? relativeNormal : 0) |
                                        (a.texcoord_index != b.texcoord_index ? relativeTexCoord : 0);
            if (moved != 0) chunk.relative.push_back(RelativeCorner{run, i, moved});
        }
    }
}

void parseChunk(Chunk& chunk) {
    // The statements are cut out and each run of lines between them is
    // opened by an object statement named by the run's number.
    std::string piece = "o 0\n";
    piece.reserve(std::size_t(chunk.end - chunk.begin) + 16);
    bool mayBeRelative = false;
    const char* copied = chunk.begin;
    for (const char* p = chunk.begin; p != chunk.end;) {
        const Line line = lineAt(p, chunk.end);
        if (lineKind(line, mayBeRelative) == LineKind::Statement) {
            piece.append(copied, line.begin);
            chunk.statements.emplace_back(line.begin, line.end);
            piece += "o " + std::to_string(chunk.statements.size()) + "\n";
            copied = line.next;
        }
        p = line.next;
    }
    piece.append(copied, chunk.end);

    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> none;
    if (!parseText(piece, nullptr, chunk.attrib, shapes, none)) return;
    chunk.runs.resize(chunk.statements.size() + 1);
    for (tinyobj::shape_t& shape : shapes) {
        Run& run = chunk.runs[runOf(shape)];
        run.lines = !shape.lines.indices.empty();
        run.points = !shape.points.indices.empty();
        run.faces = std::move(shape.mesh);
    }
    if (mayBeRelative) findRelativeCorners(chunk, piece);
    chunk.parsed = true;
}

std::vector<Chunk> cutIntoChunks(const std::string& text, std::size_t count) {
    std::vector<Chunk> chunks;
    std::size_t from = 0;
    for (std::size_t k = 1; k <= count && from < text.size(); ++k) {
        std::size_t to = text.size();
        if (k < count) {
            const std::size_t newline = text.find('\n', std::max(from, text.size() / count * k));
            if (newline != std::string::npos) to = newline + 1;
        }
        Chunk chunk;
        chunk.begin = text.data() + from;
        chunk.end = text.data() + to;
        chunks.push_back(std::move(chunk));
        from = to;
    }
    return chunks;
}

// The calling thread parses beside the workers, so that the chunks get
// parsed whatever number of workers could be made.
void parseAll(std::vector<Chunk>& chunks, unsigned threads, const ThreadMaker& make) {
    const std::size_t workers = std::max<std::size_t>(1, std::min<std::size_t>(threads, chunks.size()));
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> failures(workers);
    const auto work = [&](std::size_t worker) {
        try {
            for (std::size_t c; (c = next++) < chunks.size();) parseChunk(chunks[c]);
        } catch (...) {
            failures[worker] = std::current_exception();
            next = chunks.size();
        }
    };
    {
        const WorkerGroup helpers(workers - 1, [&](std::size_t helper) { work(helper + 1); }, make);
        work(0);
    }
    for (const std::exception_ptr& f : failures)
        if (f) std::rethrow_exception(f);
}

int shifted(int index, std::size_t before) { return int(std::int64_t(index) + std::int64_t(before)); }

// The attribute arrays in chunk order, and each relative corner counted back
// from the elements of all chunks before its own.
void joinAttributes(std::vector<Chunk>& chunks, tinyobj::attrib_t& out) {
    std::size_t positions = 0, normals = 0, texCoords = 0;
    for (const Chunk& c : chunks) {
        positions += c.attrib.vertices.size();
        normals += c.attrib.normals.size();
        texCoords += c.attrib.texcoords.size();
    }
    out.vertices.reserve(positions);
    out.normals.reserve(normals);
    out.texcoords.reserve(texCoords);
    for (Chunk& c : chunks) {
        for (const RelativeCorner& r : c.relative) {
            tinyobj::index_t& corner = c.runs[r.run].faces.indices[r.corner];
            if (r.components & relativePosition) corner.vertex_index = shifted(corner.vertex_index, out.vertices.size() / 3);
            if (r.components & relativeNormal) corner.normal_index = shifted(corner.normal_index, out.normals.size() / 3);
            if (r.components & relativeTexCoord)
                corner.texcoord_index = shifted(corner.texcoord_index, out.texcoords.size() / 2);
        }
        out.vertices.insert(out.vertices.end(), c.attrib.vertices.begin(), c.attrib.vertices.end());
        out.normals.insert(out.normals.end(), c.attrib.normals.begin(), c.attrib.normals.end());
        out.texcoords.insert(out.texcoords.end(), c.attrib.texcoords.begin(), c.attrib.texcoords.end());
        c.attrib = tinyobj::attrib_t();
    }
}

// The statements in file order with each run as one stand-in of each kind
// of primitive it holds: the parser decides where shapes begin and end and
// which material each run takes from whether a run is empty, not from what
// its faces are.
std::string statementsWithStandIns(std::vector<Chunk>& chunks, std::vector<Run*>& runsWithFaces) {
    std::string text;
    for (Chunk& c : chunks)
        for (std::size_t k = 0; k < c.runs.size(); ++k) {
            Run& run = c.runs[k];
            if (!run.faces.indices.empty()) {
                text += "f 1 1 1\n";
                runsWithFaces.push_back(&run);
            }
            if (run.lines) text += "l 1\n";
            if (run.points) text += "p 1\n";
            if (k < c.statements.size()) text.append(c.statements[k]).push_back('\n');
        }
    return text;
}

} // namespace

bool parseObjInChunks(std::string text, tinyobj::MaterialReader* materials, std::size_t chunkCount, unsigned threads,
                      ObjParse& out, const ThreadMaker& make) {
    std::vector<Chunk> chunks = cutIntoChunks(text, std::max<std::size_t>(1, chunkCount));
    parseAll(chunks, threads, make);
    std::string().swap(text); // the chunks keep what they need of it
    if (!std::all_of(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.parsed; })) return false;
    joinAttributes(chunks, out.attrib);

    std::vector<Run*> runsWithFaces;
    tinyobj::attrib_t none;
    std::vector<tinyobj::shape_t> standIns;
    if (!parseText(statementsWithStandIns(chunks, runsWithFaces), materials, none, standIns, out.materials))
        return false;
    std::size_t next = 0;
    out.shapes.clear();
    out.shapes.reserve(standIns.size());
    for (const tinyobj::shape_t& standIn : standIns) {
        tinyobj::shape_t shape;
        shape.name = standIn.name;
        tinyobj::mesh_t& mesh = shape.mesh;
        for (const int material : standIn.mesh.material_ids) {
            if (next == runsWithFaces.size()) return false;
            tinyobj::mesh_t& faces = runsWithFaces[next++]->faces;
            mesh.indices.insert(mesh.indices.end(), faces.indices.begin(), faces.indices.end());
            mesh.num_face_vertices.insert(mesh.num_face_vertices.end(), faces.num_face_vertices.begin(),
                                          faces.num_face_vertices.end());
            mesh.material_ids.insert(mesh.material_ids.end(), faces.num_face_vertices.size(), material);
            faces = tinyobj::mesh_t();
        }
        out.shapes.push_back(std::move(shape));
    }
    return next == runsWithFaces.size();
}
