#version 460 core
// Range spheres as line segments: unlit, in the light's colour; a spot
// light's sphere only inside its cone, seen from the light.

in vec3 outward;
flat in vec3 colour;
flat in vec4 cone; // xyz = axis, w = half-angle in degrees

layout(location = 0) out vec4 fragColor;

void main() {
    if (cone.w < 180.0) {
        float len = length(outward);
        if (len > 0.0 && dot(outward / len, normalize(cone.xyz)) < cos(radians(cone.w)))
            discard;
    }
    fragColor = vec4(colour, 1.0);
}
