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
// From the eye towards the far plane through this corner: interpolated over
// the quad, the direction of each pixel's view ray (not of unit length).
out vec3 viewRay;

void main() {
    uv = position.xy * 0.5 + 0.5;
    eye = inverse(camera.view)[3].xyz;
    vec4 far = inverse(camera.projection * camera.view) * vec4(position.xy, 1.0, 1.0);
    viewRay = far.xyz / far.w - eye;
    gl_Position = vec4(position, 1.0);
}
