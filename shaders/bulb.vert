#version 460 core
// Bulb pass: the bulbs of every level of detail, each level's models drawn
// once for all of its lights. Each instance's record, an instanced attribute
// read from the draw's base instance on, names the light, whose record is
// read as Light::upload left it: from the light block, or past its records
// from the buffer texture of the rest.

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

// The records past the light block's, four texels each: position, colour,
// attenuation, direction (src/render/LightStorage.h).
layout(binding = 15) uniform samplerBuffer moreLights;

LightData lightAt(uint i) {
    if (i < uint(MAX_LIGHTS))
        return light_block.lights[i];
    int t = 4 * (int(i) - MAX_LIGHTS);
    return LightData(texelFetch(moreLights, t).xyz, texelFetch(moreLights, t + 1).xyz,
                     texelFetch(moreLights, t + 2).xyz, texelFetch(moreLights, t + 3));
}

layout(std140, binding = 0) uniform CameraData {
    mat4 projection;
    mat4 view;
    vec3 position;
} camera;

flat out vec3 colour;

void main() {
    LightData light = lightAt(instance.x);
    vec4 local = model * vec4(position, 1.0);
    // Not fused into one multiply-add, so that the vertices fall where a
    // translating model matrix puts them, to the last bit.
    precise vec3 placed = local.xyz + light.position;
    colour = light.color;
    gl_Position = camera.projection * camera.view * vec4(placed, local.w);
}
