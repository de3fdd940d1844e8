#version 460 core
// Bulb pass: the bulbs of every level of detail, each level's models drawn
// once for all of its lights. Each instance's record, an instanced attribute
// read from the draw's base instance on, names the light, whose record is
// read from the light block as Light::upload left it.

layout(location = 0) in vec3 position;
// Per instance: x the light's index (src/render/MarkerInstance.h).
layout(location = 3) in uvec4 instance;

// The drawn model's own world matrix. The bulb stands at the origin; each
// instance moves it to its light.
uniform mat4 model;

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

flat out vec3 colour;

void main() {
    LightData light = light_block.lights[instance.x];
    vec4 local = model * vec4(position, 1.0);
    // Not fused into one multiply-add, so that the vertices fall where a
    // translating model matrix puts them, to the last bit.
    precise vec3 placed = local.xyz + light.position;
    colour = light.color;
    gl_Position = camera.projection * camera.view * vec4(placed, local.w);
}
