#version 460 core
// Geometry pass for glTF's metallic-roughness materials: the same targets as
// gshader.frag, holding this model's inputs.
//
//   0 gPosition        RGBA32F xyz = world-space position, w = the tag
//                              1 + metallic + 256 roughness + 65536 occlusion,
//                              each in 255ths: whole numbers below 2^24, which
//                              a float holds exactly, and never Phong's 0
//   1 gNormal          RGB16F  world-space unit normal, normal map applied
//   2 gDiffuseP        RGBA16F rgb = linear base colour, a = M, the largest
//                              channel of the emitted radiance
//   3 gAmbientSpecular RGBA8   rgb = emitted radiance / M (zero where M is 0)
//
// MASK fragments below alphaCutoff are discarded; BLEND materials are drawn
// by the blend pass, not here.
#pragma library "pbr_material.glsl"

layout(location = 0) out vec4 gPosition;
layout(location = 1) out vec3 gNormal;
layout(location = 2) out vec4 gDiffuseP;
layout(location = 3) out vec4 gAmbientSpecular;

// Whole 255ths in [0, 255].
uint steps(float value) { return uint(round(clamp(value, 0.0, 1.0) * 255.0)); }

float tag(float metallic, float roughness, float occlusion) {
    return float(1u + steps(metallic) + (steps(roughness) << 8u) + (steps(occlusion) << 16u));
}

void main() {
    MaterialSample m = sampleMaterial();
    if (material.alphaMode == MASK && m.base.a < material.alphaCutoff)
        discard;
    gPosition = vec4(worldPosition, tag(m.metallic, m.roughness, m.occlusion));
    gNormal = m.N;
    float scale = max(m.emissive.r, max(m.emissive.g, m.emissive.b));
    gDiffuseP = vec4(m.base.rgb, scale);
    gAmbientSpecular = vec4(scale > 0.0 ? m.emissive / scale : vec3(0.0), 0.0);
}
