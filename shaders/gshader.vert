#version 460 core
// Geometry pass: carries world-space position and normal to the G-buffer,
// with the attributes the metallic-roughness materials read.

layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texCoord;
layout(location = 2) in vec3 normal;
// Absent arrays read their current values: tangent (0, 0, 0, 0), TEXCOORD_1
// (0, 0), colour (1, 1, 1, 1).
layout(location = 3) in vec4 tangent;
layout(location = 4) in vec2 texCoord1;
layout(location = 5) in vec4 colour;

uniform mat4 model;

layout(std140, binding = 0) uniform CameraData {
    mat4 projection;
    mat4 view;
    vec3 position; // the camera node's local position, not the eye in general
} camera;

out vec3 worldPosition;
out vec3 worldNormal;
out vec2 uv;
out vec2 uv1;
out vec4 vertexColour;
// xyz along +u in world space, w the handedness of the frame in world space
// (a mirroring model matrix turns it); zero where the mesh has no tangents.
out vec4 worldTangent;
// The eye is the translation of the inverse view matrix, the same for every
// vertex; the blend pass lights with it.
flat out vec3 eye;

void main() {
    vec4 world = model * vec4(position, 1.0);
    worldPosition = world.xyz;
    // Normals follow the inverse transpose so that non-uniform scale keeps
    // them perpendicular to the surface; the fragment stage normalises.
    worldNormal = transpose(inverse(mat3(model))) * normal;
    uv = texCoord;
    uv1 = texCoord1;
    vertexColour = colour;
    // A mirroring matrix turns cross(normal, tangent) against the mapped
    // bitangent, so the handedness turns with it.
    float handedness = determinant(mat3(model)) < 0.0 ? -1.0 : 1.0;
    worldTangent = vec4(mat3(model) * tangent.xyz, tangent.w * handedness);
    eye = inverse(camera.view)[3].xyz;
    gl_Position = camera.projection * camera.view * world;
}
