// The physically based material's uniform buffer and what its draws bind.

#include "PbrMaterial.h"

#include <epoxy/gl.h>

glm::vec4 absentAttributeValue(PbrAttribute attribute) {
    switch (attribute) {
    case colourAttribute: return glm::vec4(1.0f);
    default: return glm::vec4(0.0f);
    }
}

PbrMaterialBuffer::PbrMaterialBuffer() : ubo(static_cast<int>(sizeof(PbrMaterialBlock)), pbrMaterialBinding) {}

void PbrMaterialBuffer::use(const std::shared_ptr<const PbrMaterial>& material) {
    if (material == current)
        return;
    current = material;
    // A fresh store each time, as a block that changes between draws wants;
    // the binding point keeps the buffer.
    ubo.load(&material->block, static_cast<int>(sizeof(PbrMaterialBlock)), GL_DYNAMIC_DRAW);
    for (std::size_t i = 0; i < pbrTextureCount; ++i) {
        const unsigned int unit = pbrFirstTextureUnit + static_cast<unsigned int>(i);
        glBindTextureUnit(unit, material->textures[i].texture.handler);
        material->textures[i].sampler.use(unit);
    }
}

void PbrMaterialBuffer::reset() {
    current.reset();
    ubo.rebind(pbrMaterialBinding);
}
