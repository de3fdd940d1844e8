#pragma once
// Metallic-roughness materials for tests, made as the importer makes them:
// the block, and on every slot a texture with the glTF default sampler.

#include "Model.h"
#include "PbrMaterial.h"
#include "Texture.h"

#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <vector>

// Every slot holds the white fallback and is marked absent.
std::shared_ptr<PbrMaterial> plainPbrMaterial(const PbrMaterialBlock& block);

// Puts `texture` on `slot`, read through TEXCOORD_0 untransformed, and marks it present.
void setPbrTexture(PbrMaterial& material, PbrTexture slot, const Texture& texture);

// A texture of `texels`, rows from the top as an image file holds them,
// entered under `key`.
Texture texelTexture(int width, int height, const std::vector<glm::u8vec4>& texels, TexelEncoding encoding,
                     const std::string& key);
// A 2 x 2 texture of one colour, entered under `key`.
Texture solidTexture(glm::u8vec4 colour, TexelEncoding encoding, const std::string& key);

// `model` drawn by the metallic-roughness model with `material`.
void drawWithPbr(Model& model, std::shared_ptr<const PbrMaterial> material);

// A square of side `size` centred on `centre`, facing -z (the default
// camera, at the origin looking along +z), with texture coordinates 0 to 1.
Model facingSquare(glm::vec3 centre, float size);
