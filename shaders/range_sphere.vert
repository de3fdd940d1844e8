#version 460 core
// Range spheres as line segments: each instance, an instanced attribute read
// from the draw's base instance on, is one light's sphere, a unit sphere's
// rings and meridians scaled by its radius and moved to it. The light's
// record comes from the light block, or past its records from the buffer
// texture of the rest. A spot light's segment that the fragment stage's cone
// test would discard whole is moved out of the view by both its vertices.

layout(location = 0) in vec3 position;
// The other end of this vertex's segment, which has its two vertices to itself.
layout(location = 1) in vec3 otherEnd;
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

// The window's size in pixels, for the segments' lengths there.
uniform vec2 viewportSize;

out vec3 outward;
flat out vec3 colour;
flat out vec4 cone; // the light's direction: axis, half-angle in degrees

vec4 clipOf(vec3 unit, LightData light) {
    return camera.projection * camera.view * vec4(light.attenuation.x * unit + light.position, 1.0);
}

// Whether no fragment of the segment from a to b, a at clip position clipA,
// can pass the cone test: the fragments take `outward` on the line through
// a and b, beyond the ends by at most a pixel on screen, so the segment is
// stretched by that much (and by how much the perspective may crowd it
// towards one end) and its directions, a cap around their middle, must lie
// outside the cone with a little to spare. The formulas give the same
// answer for (a, b) as for (b, a), so both vertices agree. A segment near or
// behind the eye plane, or shorter on screen than a fraction of a pixel, is
// kept.
bool outsideCone(vec3 a, vec3 b, vec4 clipA, LightData light) {
    const float spare = 1e-3; // radians
    vec4 cone = light.direction;
    if (cone.w >= 180.0)
        return false;
    vec4 clipB = clipOf(b, light);
    if (!(clipA.w > 1e-3 && clipB.w > 1e-3))
        return false;
    float pixels = length((clipA.xy / clipA.w - clipB.xy / clipB.w) * 0.5 * viewportSize);
    float stretch = max(clipA.w / clipB.w, clipB.w / clipA.w) / pixels;
    if (!(stretch < 8.0))
        return false;
    vec3 from = a - stretch * (b - a);
    vec3 to = b + stretch * (b - a);
    vec3 middle = from + to;
    if (!(dot(middle, middle) > 1e-6))
        return false;
    middle = normalize(middle);
    // The cone's half-angle with the spare and the cap's radius added, by
    // its cosine and sine.
    float capCos = min(dot(middle, normalize(from)), dot(middle, normalize(to)));
    float capSin = sqrt(max(1.0 - capCos * capCos, 0.0));
    float opening = radians(cone.w) + spare;
    if (opening >= 3.1 || capCos <= cos(3.1 - opening)) // the two together nearly all round
        return false;
    float limitCos = cos(opening) * capCos - sin(opening) * capSin;
    return dot(middle, normalize(cone.xyz)) < limitCos;
}

void main() {
    LightData light = lightAt(instance.x);
    vec4 clip = clipOf(position, light);
    colour = light.color;
    cone = light.direction;
    if (outsideCone(position, otherEnd, clip, light)) {
        // Beyond the right edge of the view, both ends: clipped whole. Were
        // the other end to decide otherwise, the line towards here would
        // still turn away from the cone's axis.
        outward = -light.direction.xyz;
        gl_Position = vec4(2.0, 0.0, 0.0, 1.0);
        return;
    }
    outward = position;
    gl_Position = clip;
}
