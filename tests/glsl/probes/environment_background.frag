#version 460 core
// Test probe: environmentBackground along one direction, written out as it
// is, for a test to read back from a floating-point target.

#pragma library "../../../shaders/equirect.glsl"
#pragma library "../../../shaders/environment.glsl"

layout(location = 0) out vec4 background;

uniform vec3 direction;

void main() {
    background = vec4(environmentBackground(direction), 1.0);
}
