#version 460 core
// Tone-mapping pass: the linear radiance the lighting and blend passes
// summed in the radiance target, to the window's colour (tone_mapping.glsl).
#pragma library "tone_mapping.glsl"

layout(binding = 14) uniform sampler2D radiance;

layout(location = 0) out vec4 fragColor;

void main() {
    // The target is the window's size: each pixel reads its own texel.
    fragColor = vec4(displayed(texelFetch(radiance, ivec2(gl_FragCoord.xy), 0).rgb), 1.0);
}
