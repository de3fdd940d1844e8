#version 460 core
// Lighting pass and G-buffer views: a full-screen quad given in normalised
// device coordinates.

layout(location = 0) in vec3 position;

layout(std140, binding = 0) uniform CameraData {
    mat4 projection;
    mat4 view;
    vec3 position; // local to the camera's parent: not usable as the eye
} camera;

out vec2 uv;
// The eye is the translation of the inverse view matrix; it is the same for
// every fragment, so it is computed here, once per vertex, and not interpolated.
flat out vec3 eye;
// The world-space direction from the eye through the vertex on the far
// plane. Far-plane points are linear in screen space, so the interpolated
// ray is exact at every pixel.
out vec3 viewRay;

void main() {
    uv = position.xy * 0.5 + 0.5;
    mat4 toWorld = inverse(camera.view);
    eye = toWorld[3].xyz;
    vec4 farPoint = inverse(camera.projection) * vec4(position.xy, 1.0, 1.0);
    viewRay = mat3(toWorld) * (farPoint.xyz / farPoint.w);
    gl_Position = vec4(position, 1.0);
}
