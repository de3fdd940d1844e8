#pragma once
// The records of the lights past the light block's 300, in one buffer that
// the passes read two ways.

#include "Buffers.h"

// Light::upload writes the records into `store`. The tile lists' depth step
// reads them as a storage block at binding::lightStorage; the lighting pass
// as a buffer texture of RGBA32F texels, four a record (position, colour,
// attenuation, direction), on unit binding::moreLights: llvmpipe gathers a texel in one
// fetch, where a storage block read per fragment costs it several times
// more. The markers' vertex shaders read the same texture, as a vertex
// stage need offer no storage block.
//
// Sole owner of its buffer and texture, which the destructor deletes; not
// copyable.
class LightStorage {
public:
    // A store of Light::storageSize() bytes with undefined contents, and its
    // texture; leaves the store bound to GL_SHADER_STORAGE_BUFFER.
    LightStorage();
    LightStorage(const LightStorage&) = delete;
    LightStorage& operator=(const LightStorage&) = delete;
    ~LightStorage();

    // Binds the store to binding::lightStorage and the texture to unit
    // binding::moreLights, which it leaves active.
    void bind() const;

    BO store;

private:
    unsigned int texture = 0;
};
