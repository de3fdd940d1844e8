// The GL calls behind the vertex array, buffer, framebuffer and renderbuffer
// wrappers, with the shared-name counting of VAO and BO.

#include "Buffers.h"

#include "HandleCounter.h"

#include <algorithm>

// Wraps GL object names so that their lifetime follows C++ objects. Copies of a VAO or BO share
// one GL name, counted in these static maps, and the counters are given the function that deletes
// it. FBO and RBO delete their name in their own destructor without counting. Constructors leave
// the new object bound, and loads bind their buffer first, so calls here change the GL binding
// state. UBO also remembers the bytes last loaded, to skip uploads that would change nothing.
std::map<unsigned int, unsigned int> VAO::handler_count;
std::map<unsigned int, unsigned int> BO::handler_count;

namespace {

void deleteVertexArray(unsigned int name) { glDeleteVertexArrays(1, &name); }
void deleteBuffer(unsigned int name) { glDeleteBuffers(1, &name); }

constexpr HandleCounter<unsigned int> vertexArrays(VAO::handler_count, deleteVertexArray);
constexpr HandleCounter<unsigned int> buffers(BO::handler_count, deleteBuffer, NameZero::HoldsNothing);

} // namespace

// ---- VAO

VAO::VAO() {
    glGenVertexArrays(1, &handler);
    // A generated name becomes a vertex array only once it is bound; it stays bound for the
    // attribute set-up that follows.
    glBindVertexArray(handler);
    vertexArrays.created(handler);
}

VAO::VAO(const VAO& other) : handler(other.handler) { vertexArrays.copied(handler); }

VAO& VAO::operator=(const VAO& other) {
    // The handler is not assigned here: reassigned gets both names and has to update this one
    // along with the counts.
    vertexArrays.reassigned(handler, other.handler);
    return *this;
}

VAO::~VAO() { vertexArrays.released(handler); }

void VAO::use() { glBindVertexArray(handler); }

void VAO::disable() { glBindVertexArray(0); }

// ---- BO

BO::BO(BUFFER_TYPE type) : type(type) {
    glGenBuffers(1, &handler);
    buffers.created(handler);
    use();
}

BO::BO(BUFFER_TYPE type, const void* data, int size) : BO(type) {
    load(data, size, GL_STATIC_DRAW);
}

BO::BO(const BO& other) : handler(other.handler), type(other.type) { buffers.copied(handler); }

BO& BO::operator=(const BO& other) {
    buffers.reassigned(handler, other.handler);
    // The target goes with the name, so later binds use the one the source was made for.
    type = other.type;
    return *this;
}

BO::~BO() {
    buffers.released(handler);
    // A plain store as a destructor's last act is dropped by the optimiser
    // (the object is dead by then); the 0 is promised to whoever reads the
    // storage afterwards.
    *static_cast<volatile unsigned int*>(&handler) = 0;
}

void BO::load(const void* data, int size, unsigned int usage) {
    use();
    // Replaces the whole storage, so the size may differ from the previous load. Null data
    // reserves the bytes without filling them.
    glBufferData(type, size, data, usage);
}

void BO::use() { glBindBuffer(type, handler); }

// ---- UBO

UBO::UBO(int size, int binding) : BO(UNIFORM, nullptr, size) { rebind(binding); }

UBO::UBO(const void* data, int size, int binding) : BO(UNIFORM, data, size) { rebind(binding); }

UBO::UBO(int size, int binding, unsigned int usage) : BO(UNIFORM) {
    // The base load is enough here, as no bytes are remembered yet.
    BO::load(nullptr, size, usage);
    rebind(binding);
}

// Attaches the whole buffer to the indexed binding point, and to the general uniform target as
// well.
void UBO::rebind(int binding) { glBindBufferBase(type, binding, handler); }

void UBO::loadSub(const void* data, int size, int offset) {
    // After a partial write the remembered bytes no longer match the buffer, so they are dropped
    // and the next loadWhenChanged uploads.
    loadedFrom->clear();
    use();
    glBufferSubData(type, offset, size, data);
}

bool UBO::loadWhenChanged(const void* data, int size, unsigned int usage) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // An empty copy means nothing is known about the contents, so it never counts as a match. A
    // match returns before any GL call: the buffer is not bound, and a different usage alone
    // causes no upload.
    if (!loadedFrom->empty() && loadedFrom->size() == static_cast<std::size_t>(size) &&
        std::equal(bytes, bytes + size, loadedFrom->begin()))
        return false;
    BO::load(data, size, usage);
    loadedFrom->assign(bytes, bytes + size);
    return true;
}

void UBO::load(const void* data, int size, unsigned int usage) {
    // These bytes are not remembered, so the next loadWhenChanged uploads even if it is given the
    // same ones.
    loadedFrom->clear();
    BO::load(data, size, usage);
}

// ---- FBO

FBO::FBO(const unsigned int* attachments, int count) {
    glGenFramebuffers(1, &handler);
    use(GL_FRAMEBUFFER);
    // The draw buffer list is stored in the framebuffer bound at the time, so the bind has to come
    // first.
    glDrawBuffers(count, attachments);
}

FBO::~FBO() { glDeleteFramebuffers(1, &handler); }

void FBO::use(unsigned int target) { glBindFramebuffer(target, handler); }

void FBO::useDefault(unsigned int target) { glBindFramebuffer(target, 0); }

void FBO::assignRenderBuffer(unsigned int renderbuffer, unsigned int attachment) {
    // Attaches to whichever framebuffer is bound, not to this object's handler, so
    // use(GL_FRAMEBUFFER) must come before it.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, renderbuffer);
}

// ---- RBO

RBO::RBO(int width, int height, unsigned int internalFormat) {
    glGenRenderbuffers(1, &handler);
    // Storage is allocated for the bound renderbuffer, which stays bound afterwards.
    glBindRenderbuffer(GL_RENDERBUFFER, handler);
    glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
}

RBO::~RBO() { glDeleteRenderbuffers(1, &handler); }
