#version 460 core
// Test probe: environmentLight for one surface, written out as it is, for
// a test to read back from a floating-point target.

#pragma library "../../../shaders/equirect.glsl"
#pragma library "../../../shaders/environment.glsl"

layout(location = 0) out vec4 light;

uniform vec3 normal;
uniform vec3 toEye;
uniform vec3 baseColor;
uniform float metallic;
uniform float roughness;
uniform float occlusion;

void main() {
    light = vec4(environmentLight(normal, toEye, baseColor, metallic, roughness, occlusion), 1.0);
}
