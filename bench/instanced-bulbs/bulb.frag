#version 460 core
// Bulb pass: unlit. A model that carries the light's colour (the bulb's
// glass, the range sphere) shows it; the others show their material's
// ambient colour. A range sphere whose light has a half-angle below 180
// degrees is drawn only inside the cone of that half-angle around the
// light's axis, seen from the light, so a spot light's sphere shows its cone.

in vec3 worldPosition;
flat in vec3 centre;
flat in vec3 colour;
flat in vec4 cone; // xyz = axis, w = half-angle in degrees

layout(std140, binding = 1) uniform Material {
    vec3 ka;
    vec3 kd;
    vec3 ks;
    float p;
} material;

uniform bool rangeSphere;
uniform bool lightColour;

layout(location = 0) out vec4 fragColor;

void main() {
    // rangeSphere is the same for the whole draw, so the bulbs skip the test.
    if (rangeSphere && cone.w < 180.0) {
        vec3 outward = worldPosition - centre;
        float len = length(outward);
        if (len > 0.0 && dot(outward / len, normalize(cone.xyz)) < cos(radians(cone.w)))
            discard;
    }
    fragColor = vec4(lightColour ? colour : material.ka, 1.0);
}
