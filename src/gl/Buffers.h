#pragma once
// Thin owners of GL vertex arrays, buffers, framebuffers and renderbuffers.
//
// VAO and BO/UBO share their GL object between copies: a per-class map
// `handler_count` counts the live wrappers of each GL name, and the wrapper
// that brings the count to zero deletes the object (HandleCounter.h). FBO
// and RBO are sole owners and cannot be copied.

#include <epoxy/gl.h>

#include <map>
#include <memory>
#include <vector>

// Vertex array object.
class VAO {
public:
    static std::map<unsigned int, unsigned int> handler_count;

    // Generates a vertex array and leaves it bound.
    VAO();
    // A copy shares the vertex array; the last holder deletes it (glDeleteVertexArrays).
    VAO(const VAO& other);
    VAO& operator=(const VAO& other);
    ~VAO();

    void use();            // glBindVertexArray(handler)
    static void disable(); // glBindVertexArray(0)

    unsigned int handler;
};

// The enumerators are the GL binding targets themselves.
enum BUFFER_TYPE : unsigned int {
    VERTEX = GL_ARRAY_BUFFER,
    ELEMENT = GL_ELEMENT_ARRAY_BUFFER,
    UNIFORM = GL_UNIFORM_BUFFER,
    TEXTURE = GL_TEXTURE_BUFFER,
    STORAGE = GL_SHADER_STORAGE_BUFFER,
};

// Buffer object bound to one fixed target.
class BO {
public:
    static std::map<unsigned int, unsigned int> handler_count;

    // Generates a buffer and leaves it bound to `type`; no data store yet.
    explicit BO(BUFFER_TYPE type);
    // As above, then a GL_STATIC_DRAW store of `size` bytes filled from `data`.
    BO(BUFFER_TYPE type, const void* data, int size);
    // A copy shares the buffer; the last holder deletes it (glDeleteBuffers).
    // `handler` reads 0 once released, and a holder of 0 releases nothing.
    BO(const BO& other);
    BO& operator=(const BO& other); // `type` is copied even for the same handle
    ~BO();

    // Re-creates the whole data store; leaves the buffer bound.
    void load(const void* data, int size, unsigned int usage);
    void use(); // glBindBuffer(type, handler)

    unsigned int handler;
    BUFFER_TYPE type;
};

// A buffer on GL_UNIFORM_BUFFER attached to an indexed binding point. A copy
// shares the buffer and therefore its binding point, which is GL state, and
// the record of what its store was last made from.
class UBO : public BO {
public:
    // A GL_STATIC_DRAW store of `size` bytes with undefined contents, bound
    // to `binding`.
    UBO(int size, int binding);
    UBO(const void* data, int size, int binding);
    // The same with the usage hint of its store: GL_DYNAMIC_DRAW for a block
    // written every frame.
    UBO(int size, int binding, unsigned int usage);

    void rebind(int binding); // glBindBufferBase on the whole buffer
    // Overwrites bytes [offset, offset + size); leaves the buffer bound.
    void loadSub(const void* data, int size, int offset);
    // As BO::load, unless the store was last made, through this or any
    // copy, by loadWhenChanged from the same `size` bytes and nothing was
    // written since: then no call is made. Returns whether it loaded.
    bool loadWhenChanged(const void* data, int size, unsigned int usage);
    // Makes the store anew, as BO::load, and forgets what it held.
    void load(const void* data, int size, unsigned int usage);

private:
    std::shared_ptr<std::vector<unsigned char>> loadedFrom = std::make_shared<std::vector<unsigned char>>();
};

// Framebuffer object with its list of colour draw buffers. Sole owner.
class FBO {
public:
    // Generates a framebuffer, leaves it bound to GL_FRAMEBUFFER and routes
    // fragment output i to attachments[i].
    FBO(const unsigned int* attachments, int count);
    FBO(const FBO&) = delete;
    FBO& operator=(const FBO&) = delete;
    ~FBO();

    void use(unsigned int target);               // GL_FRAMEBUFFER, _READ_ or _DRAW_
    static void useDefault(unsigned int target); // the window's framebuffer
    // Attaches to whatever framebuffer is bound to GL_FRAMEBUFFER, which need
    // not be this one: bind it first.
    void assignRenderBuffer(unsigned int renderbuffer, unsigned int attachment);

    unsigned int handler;
};

// Renderbuffer object, used as a depth attachment. Sole owner.
class RBO {
public:
    // Generates a renderbuffer with storage; leaves it bound to GL_RENDERBUFFER.
    RBO(int width, int height, unsigned int internalFormat);
    RBO(const RBO&) = delete;
    RBO& operator=(const RBO&) = delete;
    ~RBO();

    unsigned int getHandler() const { return handler; }

    unsigned int handler;
};
