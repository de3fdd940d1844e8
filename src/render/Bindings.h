#pragma once
// Every binding the pipeline's C++ and its shaders share, named once. Each
// shader repeats its number in `layout(binding = …)` or `layout(location = …)`,
// and the shader-interface test holds the two together.

namespace binding {

// Uniform block binding points.
constexpr unsigned int cameraBlock = 0;
constexpr unsigned int materialBlock = 1;
constexpr unsigned int lightBlock = 2;
constexpr unsigned int sunBlock = 3;

// Texture units. A texture's type is the unit it binds to, so the G-buffer's
// targets are made with these as their types; the geometry pass's material
// maps take units 0 to 2 by their own types (Model).
constexpr unsigned int gPosition = 0;
constexpr unsigned int gNormal = 1;
constexpr unsigned int gDiffuseP = 2;
constexpr unsigned int gAmbientSpecular = 3;
constexpr unsigned int tileLists = 4;
constexpr unsigned int gDepth = 5;
// The metallic-roughness material's five textures take units 6 to 10
// (pbrTextureUnit, PbrMaterial.h) and the environment's maps 11 to 13
// (Environment); the tone-mapping pass reads the linear radiance target here.
constexpr unsigned int radiance = 14;
constexpr unsigned int moreLights = 15; // the lights past the light block, four texels a record
constexpr unsigned int textureUnitsUsed = moreLights + 1;

// Shader storage bindings: the records of the lights past the light block,
// and the tile lists' words, which the lists' depth step edits in place.
constexpr unsigned int lightStorage = 2;
constexpr unsigned int tileListWords = 3;

// Vertex attribute locations: a model's three (vertex_attrib_config and its
// siblings), then the markers' per-instance record.
constexpr unsigned int position = 0;
constexpr unsigned int texCoord = 1;
constexpr unsigned int normal = 2;
constexpr unsigned int markerInstance = 3;

} // namespace binding
