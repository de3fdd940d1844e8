#version 460 core
// Range spheres traced on the screen: each instance, an instanced attribute
// read from the draw's base instance on, is one light's sphere, drawn as the
// rectangle of its footprint (inclusive pixels, from the tile lists), a
// triangle strip of four corners; the fragment stage finds its own ray.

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

// Per instance: x the light's index, y and z the footprint's corners as
// x0 | y0 << 16 and x1 | y1 << 16 (src/render/MarkerInstance.h).
layout(location = 3) in uvec4 instance;

// The window rectangle the camera draws into: x, y, width, height.
uniform vec4 viewport;

flat out vec3 centre;
flat out float radius;
flat out vec3 colour;
flat out vec4 cone; // the light's direction: axis, half-angle in degrees

void main() {
    LightData light = light_block.lights[instance.x];
    vec2 low = vec2(instance.y & 0xFFFFu, instance.y >> 16);
    vec2 high = vec2(instance.z & 0xFFFFu, instance.z >> 16) + 1.0; // past the last pixel
    vec2 corner = vec2((gl_VertexID & 1) != 0 ? high.x : low.x, (gl_VertexID & 2) != 0 ? high.y : low.y);
    vec2 ndc = (corner - viewport.xy) / viewport.zw * 2.0 - 1.0;
    centre = light.position;
    radius = light.attenuation.x;
    colour = light.color;
    cone = light.direction;
    gl_Position = vec4(ndc, 0.0, 1.0); // each fragment writes the depth of its line
}
