#version 460 core
// Bulb pass: every live light's bulb and the wireframe sphere of its range,
// each drawn for all lights at once. Instance i is the light whose record is
// lights[i] of the light block, as Light::upload left it.

layout(location = 0) in vec3 position;

// The drawn model's own world matrix. The bulb stands at the origin; each
// instance moves it to its light.
uniform mat4 model;
// The range sphere: scaled by the light's radius (and, in the fragment
// stage, clipped to its cone). Otherwise a bulb model at its natural size.
uniform bool rangeSphere;

struct LightData {
    vec3 position;
    vec3 color;
    vec3 attenuation; // x = radius
    vec4 direction;   // xyz = axis, w = half-angle in degrees
};

const int MAX_LIGHTS = 300;

layout(std140, binding = 2) uniform Lights {
    LightData lights[MAX_LIGHTS];
    int count; // byte 19200
} light_block;

layout(std140, binding = 0) uniform CameraData {
    mat4 projection;
    mat4 view;
    vec3 position;
} camera;

out vec3 worldPosition;
// What the fragment stage needs of the light, as flat inputs: on llvmpipe
// they measured a little faster than reading the block there by index.
flat out vec3 centre;
flat out vec3 colour;
flat out vec4 cone; // the light's direction: axis, half-angle

void main() {
    LightData light = light_block.lights[gl_InstanceID];
    vec4 local = model * vec4(position, 1.0);
    float scale = rangeSphere ? light.attenuation.x : 1.0;
    // Scaled and rounded first, then moved, as a scale-then-translate model
    // matrix does; not fused into one multiply-add, so that the vertices
    // fall where the former per-light matrices put them, to the last bit.
    precise vec3 placed = scale * local.xyz + light.position;
    vec4 world = vec4(placed, local.w);
    worldPosition = world.xyz;
    centre = light.position;
    colour = light.color;
    cone = light.direction;
    gl_Position = camera.projection * camera.view * world;
}
