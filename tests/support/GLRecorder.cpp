// The recorder of GLRecorder.h: one forwarding wrapper per hooked entry point.

#include "GLRecorder.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <stdexcept>
#include <type_traits>

namespace {

// The recorder that the wrappers write to. While it is null they still forward their calls but
// record nothing.
GLRecorder* active = nullptr;

// Stores every argument in one numeric type. Any 32-bit integer or float fits a double exactly; a
// 64-bit value or address is exact only up to 2^53.
template <typename T> double toArg(T value) {
    if constexpr (std::is_pointer_v<T>)
        return static_cast<double>(reinterpret_cast<std::uintptr_t>(value));
    else
        return static_cast<double>(value);
}

// Null data is legal for glBufferData, which then only reserves storage, so it gives an empty copy
// while the size argument is still recorded.
std::vector<std::uint8_t> bytes(const void* data, std::size_t size) {
    if (data == nullptr)
        return {};
    auto begin = static_cast<const std::uint8_t*>(data);
    return {begin, begin + size};
}

// One wrapper per epoxy pointer. The forwarding target comes from GLFW rather
// than from the saved epoxy pointer: an unresolved epoxy stub would overwrite
// the slot, and with it the wrapper, on its first call.
template <auto* Slot, typename Fn = std::remove_pointer_t<decltype(Slot)>> struct Hook;

// The slot's address is a template argument, so each entry point gets its own set of these
// statics, even where two share a signature. The partial specialisation takes the pointer type
// apart to give the wrapper the same parameters.
template <auto* Slot, typename R, typename... A> struct Hook<Slot, R (*)(A...)> {
    using Fn = R (*)(A...);
    using Capture = std::vector<std::uint8_t> (*)(A...);
    // The driver's function, which the wrapper calls. It is kept apart from saved, the slot's
    // earlier content, which may be an unresolved epoxy stub.
    static inline Fn real = nullptr;
    static inline Fn saved = nullptr;
    static inline const char* name = nullptr;
    static inline Capture capture = nullptr;

    // Records before forwarding, so the log holds calls in the order they were made and the bytes
    // as the caller passed them.
    static R thunk(A... a) {
        if (active != nullptr)
            active->record(GLCall{name, {toArg(a)...}, capture ? capture(a...) : std::vector<std::uint8_t>{}});
        return real(a...);
    }
    // Needs a current GL context, as glfwGetProcAddress does. The lookup is checked before the
    // slot is touched, so an entry point that is not found keeps its old pointer.
    static void install(const char* glName, Capture cap = nullptr) {
        name = glName;
        capture = cap;
        real = reinterpret_cast<Fn>(glfwGetProcAddress(glName));
        if (real == nullptr)
            throw std::runtime_error(std::string("no GL entry point ") + glName);
        saved = *Slot;
        *Slot = thunk;
    }
    static void restore() { *Slot = saved; }
};

// Calls recorded by their arguments alone. Installing and restoring both expand this list, so a
// name added here is hooked and unhooked together.
#define HOOKED_CALLS(X)                                                                            \
    X(glActiveTexture) X(glAttachShader) X(glBindBuffer) X(glBindBufferBase) X(glBindFramebuffer)  \
    X(glBindRenderbuffer) X(glBindSampler) X(glBindTexture) X(glBindTextureUnit)                   \
    X(glBindVertexArray) X(glBlitFramebuffer) X(glClear)                                           \
    X(glCompileShader) X(glCreateProgram) X(glCreateSamplers) X(glCreateShader) X(glDeleteBuffers) \
    X(glDeleteFramebuffers) X(glDeleteProgram) X(glDeleteRenderbuffers) X(glDeleteSamplers)        \
    X(glDeleteShader) X(glDeleteTextures) X(glDeleteVertexArrays) X(glDisableVertexAttribArray)    \
    X(glDrawArrays)                                                                                \
    X(glDrawArraysInstanced) X(glDrawArraysInstancedBaseInstance) X(glDrawElements)                \
    X(glDrawElementsInstanced) X(glDrawElementsInstancedBaseInstance)                              \
    X(glEnableVertexAttribArray) X(glFramebufferRenderbuffer) X(glFramebufferTexture2D)            \
    X(glGenBuffers) X(glGenFramebuffers) X(glGenRenderbuffers) X(glGenTextures)                    \
    X(glGenVertexArrays) X(glGenerateMipmap) X(glGetUniformLocation) X(glGetUniformBlockIndex)     \
    X(glLinkProgram) X(glPixelStorei) X(glPolygonMode) X(glRenderbufferStorage) X(glShaderSource)  \
    X(glTexImage2D) X(glTexParameteri) X(glTexStorage2D) X(glTexSubImage2D) X(glUniform1f)          \
    X(glUniform1i) X(glUniformBlockBinding) X(glUseProgram) X(glVertexAttribPointer) X(glViewport)

// Calls whose pointed-to bytes are copied too. This list only drives the restoring: each name also
// needs its own install with a capture in installAll, because the byte count is worked out
// differently for each.
#define UPLOAD_CALLS(X) X(glBufferData) X(glBufferSubData) X(glUniform3fv) X(glUniformMatrix4fv) X(glDrawBuffers)

// `fn` arrives expanded by epoxy's own macro to the pointer variable epoxy_glXxx.
#define HOOK_OF(fn) Hook<&fn>

void installAll() {
// The # operator takes the name before macro expansion, giving "glClear", while HOOK_OF receives
// it expanded to epoxy's pointer variable.
#define INSTALL(fn) HOOK_OF(fn)::install(#fn);
    HOOKED_CALLS(INSTALL)
#undef INSTALL
    HOOK_OF(glBufferData)::install("glBufferData", [](GLenum, GLsizeiptr size, const void* data, GLenum) {
        return bytes(data, static_cast<std::size_t>(size));
    });
    HOOK_OF(glBufferSubData)::install("glBufferSubData", [](GLenum, GLintptr, GLsizeiptr size, const void* data) {
        return bytes(data, static_cast<std::size_t>(size));
    });
    HOOK_OF(glUniform3fv)::install("glUniform3fv", [](GLint, GLsizei count, const GLfloat* v) {
        // Three floats a vector: a count of 2 copies 24 bytes.
        return bytes(v, sizeof(GLfloat) * 3 * static_cast<std::size_t>(count));
    });
    HOOK_OF(glUniformMatrix4fv)::install("glUniformMatrix4fv", [](GLint, GLsizei count, GLboolean, const GLfloat* v) {
        // Sixteen floats a matrix, so a count of 2 copies 128 bytes.
        return bytes(v, sizeof(GLfloat) * 16 * static_cast<std::size_t>(count));
    });
    HOOK_OF(glDrawBuffers)::install("glDrawBuffers", [](GLsizei n, const GLenum* list) {
        return bytes(list, sizeof(GLenum) * static_cast<std::size_t>(n));
    });
}

void restoreAll() {
#define RESTORE(fn) HOOK_OF(fn)::restore();
    HOOKED_CALLS(RESTORE)
    UPLOAD_CALLS(RESTORE)
#undef RESTORE
}

} // namespace

GLRecorder::GLRecorder() {
    if (active != nullptr)
        throw std::logic_error("only one GLRecorder may be alive");
    installAll();
    // Set only after every hook is in, so an exception from installAll leaves no pointer to a
    // recorder that was never constructed.
    active = this;
}

GLRecorder::~GLRecorder() {
    // Cleared before the slots are restored, so no wrapper can reach a recorder that is being
    // destroyed.
    active = nullptr;
    restoreAll();
}

std::vector<GLCall> GLRecorder::named(const std::string& name) const {
    std::vector<GLCall> out;
    std::copy_if(recorded.begin(), recorded.end(), std::back_inserter(out),
                 [&](const GLCall& c) { return c.name == name; });
    return out;
}

std::size_t GLRecorder::count(const std::string& name) const {
    return static_cast<std::size_t>(
        std::count_if(recorded.begin(), recorded.end(), [&](const GLCall& c) { return c.name == name; }));
}

// Repeated calls stay repeated, and the order is that of the recording, not of the list passed in.
std::vector<std::string> GLRecorder::sequence(const std::vector<std::string>& only) const {
    std::vector<std::string> out;
    for (const GLCall& c : recorded)
        if (std::find(only.begin(), only.end(), c.name) != only.end())
            out.push_back(c.name);
    return out;
}

std::vector<GLCall> drawCalls(const std::vector<GLCall>& calls) {
    std::vector<GLCall> out;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(out), [](const GLCall& c) {
        return c.name == "glDrawArrays" || c.name == "glDrawElements" || c.name == "glDrawArraysInstanced" ||
               c.name == "glDrawElementsInstanced" || c.name == "glDrawArraysInstancedBaseInstance" ||
               c.name == "glDrawElementsInstancedBaseInstance";
    });
    return out;
}

namespace {

// The argument of an instanced draw that holds its instance count.
std::size_t instanceArgument(const GLCall& call) {
    // Zero-based positions in the GL signatures: mode, count, type, indices, then the instance
    // count at 4. The array forms take mode, first and count, which puts it at 3.
    if (call.name == "glDrawElementsInstanced" || call.name == "glDrawElementsInstancedBaseInstance")
        return 4;
    if (call.name == "glDrawArraysInstanced" || call.name == "glDrawArraysInstancedBaseInstance")
        return 3;
    // One past the last argument means there is none. Callers test for it with a bounds check, and
    // in a comparison loop it matches no index.
    return call.args.size();
}

// The argument of a draw that holds its first instance; past the end for a
// draw that has none.
std::size_t baseInstanceArgument(const GLCall& call) {
    // The base instance directly follows the instance count, hence 5 and 4.
    if (call.name == "glDrawElementsInstancedBaseInstance")
        return 5;
    if (call.name == "glDrawArraysInstancedBaseInstance")
        return 4;
    return call.args.size();
}

} // namespace

long long instanceCount(const GLCall& call) {
    const std::size_t at = instanceArgument(call);
    return at < call.args.size() ? call.i(at) : 1;
}

long long firstInstance(const GLCall& call) {
    const std::size_t at = baseInstanceArgument(call);
    return at < call.args.size() ? call.i(at) : 0;
}

// Reports the first difference only, checking name, bytes, number of arguments and then each
// argument. Two glDrawElementsInstanced calls with 10 and 50 instances count as equal, but a
// different index count is reported as "argument 1".
std::string differenceBesidesInstanceCounts(const std::vector<GLCall>& a, const std::vector<GLCall>& b) {
    for (std::size_t k = 0; k < a.size() && k < b.size(); ++k) {
        const std::string where = "call " + std::to_string(k) + " (" + a[k].name + ")";
        if (a[k].name != b[k].name)
            return where + " against " + b[k].name;
        if (a[k].data != b[k].data)
            return where + ": other bytes";
        if (a[k].args.size() != b[k].args.size())
            return where + ": other arguments";
        // Names and argument counts are known to match by now, so positions looked up from a's
        // call hold for b's as well.
        for (std::size_t n = 0; n < a[k].args.size(); ++n)
            if (n != instanceArgument(a[k]) && n != baseInstanceArgument(a[k]) && a[k].args[n] != b[k].args[n])
                return where + ": argument " + std::to_string(n);
    }
    // Reached only when the shared prefix matches, so a recording that merely stops early is
    // reported by its length, as in "3 calls against 5".
    if (a.size() != b.size())
        return std::to_string(a.size()) + " calls against " + std::to_string(b.size());
    return "";
}

// Blanked calls keep their place, name, target and usage, so the indices of the other calls do not
// shift and two recordings still line up.
std::vector<GLCall> takeUploadsTo(std::vector<GLCall>& calls, unsigned int target) {
    std::vector<GLCall> taken;
    for (GLCall& c : calls)
        if (c.name == "glBufferData" && c.i(0) == target) {
            // Copied before the blanking below, which changes the caller's own element.
            taken.push_back(c);
            c.args[1] = c.args[2] = 0;
            c.data.clear();
        }
    return taken;
}
