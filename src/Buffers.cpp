/*
 * Wraps OpenGL object names in C++ objects that create them on construction and delete them on
 * destruction. Copies of a VAO or BO share one GL object: a static map per class counts the
 * holders of each name, and the last release deletes it. A UBO is a BO that is also attached to an
 * indexed binding point. Construction and most calls change the context's current bindings, so the
 * order of calls matters to whatever draws next.
 */
#include "Buffers.h"

std::map<unsigned int, unsigned int> VAO::handler_count;
std::map<unsigned int, unsigned int> BO::handler_count;

// ---- VAO

VAO::VAO() {
    glGenVertexArrays(1, &handler);
    glBindVertexArray(handler);
    // A name GL recycles may still have a stale entry: set, never add.
    handler_count[handler] = 1;
}

VAO::VAO(const VAO& other) : handler(other.handler) { ++handler_count[handler]; }

VAO& VAO::operator=(const VAO& other) {
    // Holders of the same name skip the release: on self-assignment a count of 1 would drop to 0
    // and delete the object being kept.
    if (handler != other.handler) {
        release();
        handler = other.handler;
        ++handler_count[handler];
    }
    return *this;
}

VAO::~VAO() { release(); }

void VAO::release() {
    auto it = handler_count.find(handler);
    if (it != handler_count.end() && --it->second == 0) {
        glDeleteVertexArrays(1, &handler);
        handler_count.erase(it);
    }
}

void VAO::use() { glBindVertexArray(handler); }

void VAO::disable() { glBindVertexArray(0); }

// ---- BO

BO::BO(BUFFER_TYPE type) : type(type) {
    glGenBuffers(1, &handler);
    handler_count[handler] = 1;
    use();
}

BO::BO(BUFFER_TYPE type, const void* data, int size) : BO(type) {
    load(data, size, GL_STATIC_DRAW);
}

BO::BO(const BO& other) : handler(other.handler), type(other.type) {
    if (handler != 0)
        ++handler_count[handler];
}

BO& BO::operator=(const BO& other) {
    if (handler != other.handler) {
        release();
        handler = other.handler;
        if (handler != 0)
            ++handler_count[handler];
    }
    // Copied even when the names match, since the type is the target that later binds use.
    type = other.type;
    return *this;
}

BO::~BO() { release(); }

void BO::release() {
    if (handler == 0)
        return;
    auto it = handler_count.find(handler);
    if (it != handler_count.end() && --it->second == 0) {
        glDeleteBuffers(1, &handler);
        handler_count.erase(it);
    }
    // Zero marks this holder as empty, so a second release returns early and a copy of it counts
    // nothing.
    handler = 0;
}

void BO::load(const void* data, int size, unsigned int usage) {
    use();
    // Replaces the whole storage; null data allocates `size` bytes with undefined contents.
    glBufferData(type, size, data, usage);
}

void BO::use() { glBindBuffer(type, handler); }

// ---- UBO

UBO::UBO(int size, int binding) : BO(UNIFORM, nullptr, size) { rebind(binding); }

UBO::UBO(const void* data, int size, int binding) : BO(UNIFORM, data, size) { rebind(binding); }

void UBO::rebind(int binding) { glBindBufferBase(type, binding, handler); }

void UBO::loadSub(const void* data, int size, int offset) {
    use();
    // Writes inside the existing storage, so offset + size must not exceed what was last loaded.
    glBufferSubData(type, offset, size, data);
}

// ---- FBO

FBO::FBO(unsigned int* attachments, int count) {
    glGenFramebuffers(1, &handler);
    use(GL_FRAMEBUFFER);
    // The list of draw buffers is stored in the bound framebuffer, hence the bind before it.
    glDrawBuffers(count, attachments);
}

FBO::~FBO() { glDeleteFramebuffers(1, &handler); }

void FBO::use(unsigned int target) { glBindFramebuffer(target, handler); }

void FBO::useDefault(unsigned int target) { glBindFramebuffer(target, 0); }

void FBO::assignRenderBuffer(unsigned int renderbuffer, unsigned int attachment) {
    // Attaches to whichever framebuffer is bound to GL_FRAMEBUFFER, not to this one by name: call
    // use(GL_FRAMEBUFFER) first.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, renderbuffer);
}

// ---- RBO

RBO::RBO(int width, int height, unsigned int internalFormat) {
    glGenRenderbuffers(1, &handler);
    glBindRenderbuffer(GL_RENDERBUFFER, handler);
    glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
}

RBO::~RBO() { glDeleteRenderbuffers(1, &handler); }
