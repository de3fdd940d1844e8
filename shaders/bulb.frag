#version 460 core
// Bulb pass: unlit. The model that carries the light's colour (the bulb's
// glass) shows it; the others show their material's ambient colour.

flat in vec3 colour;

layout(std140, binding = 1) uniform Material {
    vec3 ka;
    vec3 kd;
    vec3 ks;
    float p;
} material;

uniform bool lightColour;

layout(location = 0) out vec4 fragColor;

void main() {
    fragColor = vec4(lightColour ? colour : material.ka, 1.0);
}
