#version 460 core
// G-buffer views: one target of the G-buffer on screen in place of the lit
// picture, mapped into the visible range. Texels where no geometry was drawn
// (a zero normal) stay black, as in the lit picture.
//
//   target 1  world position: (P - boundsMin) / boundsSize, so the scene's
//             box runs from black to full red, green and blue along x, y, z
//   target 2  normal: N * 0.5 + 0.5
//   target 3  diffuse colour (kd times its map), as stored; p is not shown
//   target 4  left half of the window: the ambient colour times 4 (MTL
//             ambient colours are small); right half: the specular
//             strength as grey
// Anything that comes out above 1 is clipped by the 8-bit window.

layout(binding = 0) uniform sampler2D gPosition;
layout(binding = 1) uniform sampler2D gNormal;
layout(binding = 2) uniform sampler2D gDiffuseP;
layout(binding = 3) uniform sampler2D gAmbientSpecular;

uniform int target;
uniform vec3 boundsMin;
uniform vec3 boundsSize;

in vec2 uv;

layout(location = 0) out vec4 fragColor;

const float AMBIENT_GAIN = 4.0;

vec3 shown(vec3 N) {
    if (target == 1)
        return (texture(gPosition, uv).xyz - boundsMin) / max(boundsSize, vec3(1e-6));
    if (target == 2)
        return N * 0.5 + 0.5;
    if (target == 3)
        return texture(gDiffuseP, uv).rgb;
    vec4 ambientSpecular = texture(gAmbientSpecular, uv);
    return uv.x < 0.5 ? ambientSpecular.rgb * AMBIENT_GAIN : vec3(ambientSpecular.a);
}

void main() {
    vec3 N = texture(gNormal, uv).xyz;
    if (dot(N, N) < 0.25) {
        fragColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    fragColor = vec4(clamp(shown(normalize(N)), 0.0, 1.0), 1.0);
}
