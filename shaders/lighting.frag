#version 460 core
// Lighting pass: the lighting equation (shading.glsl) over the G-buffer, each
// pixel by the shading model its tag names, summing only the lights its tile
// lists. The equation sits above the entry-point marker, spliced in from its
// library, so that the lighting and blend passes share one source; below it
// only the G-buffer plumbing and, where no pass after this one needs the
// linear light, the tone mapping into the window's colour.
#pragma library "equirect.glsl"
#pragma library "environment.glsl"
#pragma library "shading.glsl"

// ---- G-buffer entry point

layout(binding = 0) uniform sampler2D gPosition;
layout(binding = 1) uniform sampler2D gNormal;
layout(binding = 2) uniform sampler2D gDiffuseP;
layout(binding = 3) uniform sampler2D gAmbientSpecular;

#pragma library "tile_lights.glsl"
#pragma library "tone_mapping.glsl"

in vec2 uv;
flat in vec3 eye;
flat in vec3 rayCentre;
flat in vec3 rayPerX;
flat in vec3 rayPerY;

// In frames of linear light with --show-environment, the environment
// fills what no geometry covers; otherwise that stays black.
uniform bool environmentShown;
// Writes the window's colour (tone_mapping.glsl's, of the radiance as its
// target would hold it) instead of the radiance, where no pass after this
// one needs the linear picture.
uniform bool toneMapsHere;

layout(location = 0) out vec4 fragColor;

// The pixel's surface as the geometry pass stored it (gshader.frag and
// gshader_pbr.frag say how): gPosition's w is 0 for Blinn-Phong, else
// 1 + metallic + 256 roughness + 65536 occlusion in 255ths.
Surface storedSurface(vec3 N) {
    vec4 position = texture(gPosition, uv);
    vec4 diffuseP = texture(gDiffuseP, uv);
    vec4 ambientSpecular = texture(gAmbientSpecular, uv);
    if (position.w == 0.0)
        return surfaceAt(position.xyz, N, diffuseP.rgb, diffuseP.a, ambientSpecular.rgb, ambientSpecular.a, eye);
    uint bits = uint(position.w) - 1u;
    vec3 factors = vec3(uvec3(bits, bits >> 8u, bits >> 16u) & 255u) / 255.0;
    return metallicRoughnessSurfaceAt(position.xyz, N, diffuseP.rgb, factors.x, factors.y, factors.z,
                                      ambientSpecular.rgb * diffuseP.a, eye);
}

int tiledHeight() {
    return textureSize(gPosition, 0).y;
}

// The G-buffer texel that uv samples, whose tile's lists are walked.
ivec2 sampledTexel() {
    ivec2 size = textureSize(gPosition, 0);
    return min(ivec2(uv * vec2(size)), size - 1);
}

// The world-space direction from the eye through the pixel, not unit length.
vec3 viewRay() {
    vec2 ndc = gl_FragCoord.xy / vec2(textureSize(gPosition, 0)) * 2.0 - 1.0;
    return rayCentre + ndc.x * rayPerX + ndc.y * rayPerY;
}

void main() {
    vec3 N = texture(gNormal, uv).xyz;
    vec3 c;
    // Cleared texels hold a zero normal: no geometry, nothing to light.
    if (dot(N, N) >= 0.25)
        c = shade(storedSurface(normalize(N)), tileOf(sampledTexel()));
    else if (environmentShown)
        c = environmentBackground(viewRay());
    else {
        // Black under every curve too, so the tone mapping is skipped.
        fragColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    fragColor = vec4(toneMapsHere ? displayed(storedAsHalf(c)) : c, 1.0);
}
