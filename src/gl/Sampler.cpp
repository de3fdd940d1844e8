// Sampler objects shared between copies.

#include "Sampler.h"

#include "HandleCounter.h"

#include <epoxy/gl.h>

// Creates, configures and binds sampler objects, while every change to the holder counts goes
// through one HandleCounter, which calls deleteSampler when a name's last holder goes.
std::map<unsigned int, unsigned int> Sampler::handler_count;

namespace {

void deleteSampler(unsigned int name) { glDeleteSamplers(1, &name); }

constexpr HandleCounter<unsigned int> samplers(Sampler::handler_count, deleteSampler);

} // namespace

Sampler::Sampler(int wrapS, int wrapT, int magFilter, int minFilter) {
    // glCreateSamplers makes the object itself, not just a name, so its parameters can be set
    // without binding it.
    glCreateSamplers(1, &handler);
    glSamplerParameteri(handler, GL_TEXTURE_WRAP_S, wrapS);
    glSamplerParameteri(handler, GL_TEXTURE_WRAP_T, wrapT);
    glSamplerParameteri(handler, GL_TEXTURE_MAG_FILTER, magFilter);
    glSamplerParameteri(handler, GL_TEXTURE_MIN_FILTER, minFilter);
    samplers.created(handler);
}

Sampler::Sampler(const Sampler& other) : handler(other.handler) { samplers.copied(handler); }

Sampler& Sampler::operator=(const Sampler& other) {
    // If each side is the sole holder of its own sampler, the left one is deleted and the right
    // one's count becomes 2.
    samplers.reassigned(handler, other.handler);
    return *this;
}

Sampler::~Sampler() { samplers.released(handler); }

void Sampler::use(unsigned int unit) const { glBindSampler(unit, handler); }

void Sampler::disable(unsigned int unit) { glBindSampler(unit, 0); }
