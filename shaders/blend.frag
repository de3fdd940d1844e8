#version 460 core
// Blend pass: glTF BLEND materials lit forward, by the same equation, pool
// lights, tile lists and sun as the lighting pass, into the radiance target
// over what the lighting pass left there. The pass blends by the output's
// alpha, the base colour's.
#pragma library "equirect.glsl"
#pragma library "environment.glsl"
#pragma library "shading.glsl"
#pragma library "tile_lights.glsl"
#pragma library "pbr_material.glsl"

flat in vec3 eye;

// The radiance target's height, which the tiles cover.
uniform int framebufferHeight;

int tiledHeight() {
    return framebufferHeight;
}

layout(location = 0) out vec4 fragColor;

void main() {
    MaterialSample m = sampleMaterial();
    if (dot(m.N, m.N) < 0.25)
        discard;
    Surface s = metallicRoughnessSurfaceAt(worldPosition, m.N, m.base.rgb, m.metallic, m.roughness, m.occlusion,
                                           m.emissive, eye);
    fragColor = vec4(shade(s, tileOf(ivec2(gl_FragCoord.xy))), m.base.a);
}
