#version 460 core
// Geometry pass: carries world-space position and normal to the G-buffer.

layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texCoord;
layout(location = 2) in vec3 normal;

uniform mat4 model;

layout(std140, binding = 0) uniform CameraData {
    mat4 projection;
    mat4 view;
    vec3 position; // the camera node's local position, not the eye in general
} camera;

out vec3 worldPosition;
out vec3 worldNormal;
out vec2 uv;

void main() {
    vec4 world = model * vec4(position, 1.0);
    worldPosition = world.xyz;
    // Normals follow the inverse transpose so that non-uniform scale keeps
    // them perpendicular to the surface; the fragment stage normalises.
    worldNormal = transpose(inverse(mat3(model))) * normal;
    uv = texCoord;
    gl_Position = camera.projection * camera.view * world;
}
