#version 460 core
// Bulb pass: the bulb model and the wireframe sphere of a light's range.

layout(location = 0) in vec3 position;

uniform mat4 model;

layout(std140, binding = 0) uniform CameraData {
    mat4 projection;
    mat4 view;
    vec3 position;
} camera;

out vec3 worldPosition;
// The sphere is centred on the light, so the model matrix's translation is
// where the cone starts.
flat out vec3 centre;

void main() {
    vec4 world = model * vec4(position, 1.0);
    worldPosition = world.xyz;
    centre = model[3].xyz;
    gl_Position = camera.projection * camera.view * world;
}
