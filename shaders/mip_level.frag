#version 460 core
// One mip level from the level above it, which is the only one the texture
// offers while this draws (its base and maximum level). Each texel reads the
// level above bilinearly at its own centre: where both sides halve exactly,
// that is halfway between two texels each way, the mean of the 2 x 2 block
// it covers, filtered as the driver filters (in linear light for sRGB).

uniform sampler2D above;

layout(location = 0) out vec4 texel;

void main() {
    // Exact in binary: a centre (x + 0.5) over a power of two.
    vec2 levelSize = vec2(max(textureSize(above, 0) / 2, ivec2(1)));
    texel = textureLod(above, gl_FragCoord.xy / levelSize, 0.0);
}
