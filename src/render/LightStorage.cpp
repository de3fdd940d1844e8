// The buffer of the lights past the light block, and its texture.

#include "LightStorage.h"

#include "Bindings.h"
#include "Lights.h"

LightStorage::LightStorage() : store(STORAGE, nullptr, Light::storageSize()) {
    glCreateTextures(GL_TEXTURE_BUFFER, 1, &texture);
    glTextureBuffer(texture, GL_RGBA32F, store.handler);
}

LightStorage::~LightStorage() { glDeleteTextures(1, &texture); }

void LightStorage::bind() const {
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding::lightStorage, store.handler);
    glActiveTexture(GL_TEXTURE0 + binding::moreLights);
    glBindTexture(GL_TEXTURE_BUFFER, texture);
}
