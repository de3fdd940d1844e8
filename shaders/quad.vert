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
// The world-space directions from the eye to the far plane: through the
// view's centre, and the steps per unit of normalised device x and y.
// Far-plane points are linear in screen space, so centre + x perX + y perY
// is the direction through any point of the view. A fragment makes its own
// from its window position rather than have the rasteriser interpolate one,
// which rounds differently into the window than into a framebuffer object
// (whose rows run the other way): the lighting pass must see the same rays
// whichever it draws into.
flat out vec3 rayCentre;
flat out vec3 rayPerX;
flat out vec3 rayPerY;

vec3 farPoint(mat4 fromClip, vec2 ndc) {
    vec4 p = fromClip * vec4(ndc, 1.0, 1.0);
    return p.xyz / p.w;
}

void main() {
    uv = position.xy * 0.5 + 0.5;
    mat4 toWorld = inverse(camera.view);
    eye = toWorld[3].xyz;
    mat4 fromClip = inverse(camera.projection);
    vec3 centre = farPoint(fromClip, vec2(0.0));
    rayCentre = mat3(toWorld) * centre;
    rayPerX = mat3(toWorld) * (farPoint(fromClip, vec2(1.0, 0.0)) - centre);
    rayPerY = mat3(toWorld) * (farPoint(fromClip, vec2(0.0, 1.0)) - centre);
    gl_Position = vec4(position, 1.0);
}
