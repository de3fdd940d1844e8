#version 460 core
// Bulb pass: unlit. A model that carries the light's colour (the bulb's
// glass, the range sphere) shows it; the others show their material's
// ambient colour. A range sphere whose light has a half-angle below 180
// degrees is drawn only inside the cone of that half-angle around the
// light's axis, seen from the light, so a spot light's sphere shows its cone.

in vec3 worldPosition;
flat in int lightIndex;

layout(std140, binding = 1) uniform Material {
    vec3 ka;
    vec3 kd;
    vec3 ks;
    float p;
} material;

struct LightData {
    vec3 position;
    vec3 color;
    vec3 attenuation;
    vec4 direction; // xyz = axis, w = half-angle in degrees
};

const int MAX_LIGHTS = 300;

layout(std140, binding = 2) uniform Lights {
    LightData lights[MAX_LIGHTS];
    int count;
} light_block;

uniform bool rangeSphere;
uniform bool lightColour;

layout(location = 0) out vec4 fragColor;

void main() {
    if (rangeSphere) {
        float angle = light_block.lights[lightIndex].direction.w;
        if (angle < 180.0) {
            vec3 outward = worldPosition - light_block.lights[lightIndex].position;
            float len = length(outward);
            vec3 axis = light_block.lights[lightIndex].direction.xyz;
            if (len > 0.0 && dot(outward / len, normalize(axis)) < cos(radians(angle)))
                discard;
        }
    }
    fragColor = vec4(lightColour ? light_block.lights[lightIndex].color : material.ka, 1.0);
}
