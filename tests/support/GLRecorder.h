#pragma once
// Records chosen GL calls by swapping libepoxy's entry-point pointers for
// forwarding wrappers. Only the calls listed in GLRecorder.cpp are seen.

#include "Uncopyable.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct GLCall {
    std::string name;
    // Integers, enums and floats as they were passed; pointers as addresses.
    std::vector<double> args;
    // The bytes an upload call read (buffer data, uniform vectors, matrices,
    // draw-buffer lists), copied at the time of the call.
    std::vector<std::uint8_t> data;

    long long i(std::size_t n) const { return static_cast<long long>(args.at(n)); }
    double f(std::size_t n) const { return args.at(n); }
    template <typename T> std::vector<T> dataAs() const {
        std::vector<T> out(data.size() / sizeof(T));
        if (!out.empty())
            std::memcpy(out.data(), data.data(), out.size() * sizeof(T));
        return out;
    }
};

// The draw calls among `calls` (glDrawArrays, glDrawElements and their
// instanced forms, with and without a base instance), in order.
std::vector<GLCall> drawCalls(const std::vector<GLCall>& calls);

// How many copies an instanced draw asked for; 1 for any other call.
long long instanceCount(const GLCall& call);
// The first copy (gl_BaseInstance) of a draw with a base instance; 0 for
// any other call.
long long firstInstance(const GLCall& call);

// Where two recordings differ in anything but the number of copies their
// instanced draws make and the first of them, as text; empty when they do
// not.
std::string differenceBesidesInstanceCounts(const std::vector<GLCall>& a, const std::vector<GLCall>& b);

// Takes the glBufferData calls to `target` out of `calls`: they are
// returned as they were and blanked where they stood (size, source address
// and contents), so that the rest can be compared call by call.
std::vector<GLCall> takeUploadsTo(std::vector<GLCall>& calls, unsigned int target);

// Records while alive; one recorder at a time.
class GLRecorder : Uncopyable {
public:
    GLRecorder();
    ~GLRecorder();

    const std::vector<GLCall>& calls() const { return recorded; }
    std::vector<GLCall> named(const std::string& name) const;
    std::size_t count(const std::string& name) const;
    // The names of the recorded calls, in order, keeping only those listed.
    std::vector<std::string> sequence(const std::vector<std::string>& only) const;
    void clear() { recorded.clear(); }

    void record(GLCall call) { recorded.push_back(std::move(call)); }

private:
    std::vector<GLCall> recorded;
};
