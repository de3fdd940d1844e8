#version 460 core
// Bulb pass: unlit, in the material's ambient colour (the light's colour).
// With "angle" below 180 degrees only the part inside the cone of that
// half-angle around "direction", seen from the centre, is drawn, so a spot
// light's range sphere shows its cone.

in vec3 worldPosition;
flat in vec3 centre;

layout(std140, binding = 1) uniform Material {
    vec3 ka;
    vec3 kd;
    vec3 ks;
    float p;
} material;

uniform vec3 direction;
uniform float angle; // half-angle, degrees

layout(location = 0) out vec4 fragColor;

void main() {
    if (angle < 180.0) {
        vec3 outward = worldPosition - centre;
        float len = length(outward);
        if (len > 0.0 && dot(outward / len, normalize(direction)) < cos(radians(angle)))
            discard;
    }
    fragColor = vec4(material.ka, 1.0);
}
