#version 460 core
// Geometry pass: one texel per attachment of the G-buffer.
//
//   0 gPosition        RGBA32F xyz = world-space position, w = 0: the
//                              Blinn-Phong tag (gshader_pbr.frag writes
//                              the other model's)
//   1 gNormal          RGB16F  world-space unit normal; (0,0,0) where no
//                              geometry was drawn, which the lighting pass
//                              shades black
//   2 gDiffuseP        RGBA16F rgb = kd * diffuse map, a = Material.p
//   3 gAmbientSpecular RGBA8   rgb = ka * ambient map, a = specular strength,
//                              the mean of ks * specular map over r, g, b
//
// The specular colour is reduced to one strength because the fourth target
// has a single channel left; highlights take the light's colour.

in vec3 worldPosition;
in vec3 worldNormal;
in vec2 uv;

layout(std140, binding = 1) uniform Material {
    vec3 ka;
    vec3 kd;
    vec3 ks;
    float p; // 1000 / Ns, shares the slot of ks
} material;

// A double-sided material's back face is lit as its front would be from
// the same side: its normal turns towards the eye.
uniform bool backFacesFlipped;

layout(binding = 0) uniform sampler2D tex_diffuse;
layout(binding = 1) uniform sampler2D tex_ambient;
layout(binding = 2) uniform sampler2D tex_specular;

layout(location = 0) out vec4 gPosition;
layout(location = 1) out vec3 gNormal;
layout(location = 2) out vec4 gDiffuseP;
layout(location = 3) out vec4 gAmbientSpecular;

void main() {
    // A degenerate normal is stored as zero rather than as NaN, so the
    // fragment reads as "nothing to light" instead of poisoning the sum.
    vec3 normal = backFacesFlipped && !gl_FrontFacing ? -worldNormal : worldNormal;
    float len = length(normal);
    gPosition = vec4(worldPosition, 0.0);
    gNormal = len > 0.0 ? normal / len : vec3(0.0);

    vec3 specular = material.ks * texture(tex_specular, uv).rgb;
    gDiffuseP = vec4(material.kd * texture(tex_diffuse, uv).rgb, material.p);
    gAmbientSpecular = vec4(material.ka * texture(tex_ambient, uv).rgb, (specular.r + specular.g + specular.b) / 3.0);
}
