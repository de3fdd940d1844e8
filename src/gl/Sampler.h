#pragma once
// Sampler objects: how a texture unit reads its texture (wrap modes and
// filters), whatever the texture's own parameters say.
//
// Copies share the GL sampler: `handler_count` counts the live wrappers of
// each sampler name and the last one deletes it (glDeleteSamplers).

#include <map>

class Sampler {
public:
    static std::map<unsigned int, unsigned int> handler_count;

    // The GL enums of GL_TEXTURE_WRAP_S, _WRAP_T, _MAG_FILTER and
    // _MIN_FILTER. Makes no binding.
    Sampler(int wrapS, int wrapT, int magFilter, int minFilter);
    Sampler(const Sampler& other);
    Sampler& operator=(const Sampler& other);
    ~Sampler();

    // glBindSampler(unit, handler): the unit reads through it until another
    // sampler, or 0, is bound there.
    void use(unsigned int unit) const;
    static void disable(unsigned int unit);

    unsigned int handler = 0;
};
