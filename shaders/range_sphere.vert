#version 460 core
// Range spheres as line segments: each instance, an instanced attribute read
// from the draw's base instance on, is one light's sphere, a unit sphere's
// rings and meridians scaled by its radius and moved to it. The light's
// record comes from the light block, or past its records from the buffer
// texture of the rest.

layout(location = 0) in vec3 position;
// Per instance: x the light's index (src/render/MarkerInstance.h).
layout(location = 3) in uvec4 instance;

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

out vec3 outward;
flat out vec3 colour;
flat out vec4 cone; // the light's direction: axis, half-angle in degrees

void main() {
    LightData light = lightAt(instance.x);
    outward = position;
    colour = light.color;
    cone = light.direction;
    gl_Position = camera.projection * camera.view * vec4(light.attenuation.x * position + light.position, 1.0);
}
