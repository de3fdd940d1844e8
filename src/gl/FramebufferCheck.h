#pragma once
// What a driver refuses to give the renderer, reported as one line naming
// what is missing (GLRequirementError), and the completeness check of a
// framebuffer that reports it.

#include <stdexcept>
#include <string>

// main prints the line on standard output before it exits with status 255,
// as for the other start-up failures.
class GLRequirementError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws GLRequirementError unless `framebuffer` is complete; the message
// starts with `what` and the status's GL name, then `missing`.
void checkFramebufferComplete(unsigned int framebuffer, const std::string& what, const std::string& missing);
