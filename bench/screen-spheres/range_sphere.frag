#version 460 core
// Range spheres traced over the tile lists: of the lights the pixel's tile
// lists (every light whose sphere's footprint covers the tile), this pixel's
// ray from the near to the far plane meets each sphere at most twice. A hit
// lies on a line where it is within half a pixel of one of the sphere's
// latitude rings or meridians about world z, as many as the segments draw
// at the size the sphere appears; a spot light keeps only the hits inside
// its cone. The nearest such hit over all the lights is drawn in its light's
// colour at its own depth, so the depth test still hides it behind the
// scene and the bulbs; a pixel with none is discarded.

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

// The records past the light block's, four texels each (src/render/LightStorage.h).
layout(binding = 15) uniform samplerBuffer moreLights;

LightData lightAt(int i) {
    if (i < MAX_LIGHTS)
        return light_block.lights[i];
    int t = 4 * (i - MAX_LIGHTS);
    return LightData(texelFetch(moreLights, t).xyz, texelFetch(moreLights, t + 1).xyz,
                     texelFetch(moreLights, t + 2).xyz, texelFetch(moreLights, t + 3));
}

// The lighting pass's lists, as src/render/TileLightLists.h lays them out:
// tiles per row, words per tile, the tiles' side, then each tile's words.
layout(binding = 4) uniform usamplerBuffer tileLights;
const int TILE_HEADER = 3;

// Where the ray through window position p crosses the near and far planes:
// near0 + p.x nearDx + p.y nearDy, and the same for the far plane (both are
// affine in p under any projection that keeps depth apart from x and y).
uniform vec3 near0, nearDx, nearDy;
uniform vec3 far0, farDx, farDy;
uniform mat4 viewProjection;
// How many pixels tall one unit appears at depth 1, for the lines' count.
uniform float pixelsPerUnit;

layout(location = 0) out vec4 fragColor;

const float PI = 3.14159265358979;

// The rings and meridians of the segments' level for a sphere of `radius`
// whose centre lies `depth` in front of the eye (src/render/RangeSpheres.cpp).
float linesFor(float radius, float depth) {
    if (!(depth > radius))
        return 16.0;
    float pixels = radius * pixelsPerUnit / depth;
    return pixels >= 96.0 ? 16.0 : pixels >= 48.0 ? 12.0 : pixels >= 20.0 ? 8.0 : 4.0;
}

// Whether the hit at `outward` from the centre, on the ray origin + t ray,
// lies within half a pixel of a line. The hit's change over one pixel
// follows from the ray's (dOrigin + t dRay) by keeping the hit on the
// sphere: it moves along the ray by what takes it back to the surface.
bool onLine(vec3 outward, float radius, float lines, vec3 ray, float t) {
    vec3 u = outward / radius;
    float along = dot(outward, ray);
    vec3 dx = nearDx + t * (farDx - nearDx);
    vec3 dy = nearDy + t * (farDy - nearDy);
    dx = (dx - ray * (dot(outward, dx) / along)) / radius;
    dy = (dy - ray * (dot(outward, dy) / along)) / radius;

    float polar = acos(clamp(u.z, -1.0, 1.0)) * (lines / PI);
    float polarScale = -(lines / PI) / sqrt(max(1.0 - u.z * u.z, 1e-12));
    float polarStep = length(vec2(dx.z, dy.z)) * abs(polarScale);
    float ring = round(polar);
    if (abs(polar - ring) <= 0.5 * polarStep && ring > 0.0 && ring < lines)
        return true;

    float around = atan(u.y, u.x) * (lines / (2.0 * PI));
    float aroundScale = (lines / (2.0 * PI)) / max(u.x * u.x + u.y * u.y, 1e-12);
    float aroundStep = length(vec2(u.x * dx.y - u.y * dx.x, u.x * dy.y - u.y * dy.x)) * aroundScale;
    return abs(around - round(around)) <= 0.5 * aroundStep;
}

bool insideCone(vec3 outward, vec4 cone) {
    return cone.w >= 180.0 || dot(normalize(outward), normalize(cone.xyz)) >= cos(radians(cone.w));
}

void main() {
    vec2 p = gl_FragCoord.xy;
    vec3 origin = near0 + p.x * nearDx + p.y * nearDy;
    vec3 ray = far0 + p.x * farDx + p.y * farDy - origin; // t 0 at the near plane, 1 at the far one
    vec4 depthRow = vec4(viewProjection[0][3], viewProjection[1][3], viewProjection[2][3], viewProjection[3][3]);

    ivec2 tileAt = ivec2(p) / int(texelFetch(tileLights, 2).r);
    int words = int(texelFetch(tileLights, 1).r);
    int tile = TILE_HEADER + (tileAt.y * int(texelFetch(tileLights, 0).r) + tileAt.x) * words;

    float nearest = 2.0; // beyond the far plane
    int drawn = -1;
    for (int w = 0; w < words; ++w) {
        uint listed = texelFetch(tileLights, tile + w).r;
        while (listed != 0u) {
            int i = 32 * w + findLSB(listed);
            listed &= listed - 1u;
            LightData light = lightAt(i);
            float radius = light.attenuation.x;
            vec3 fromCentre = origin - light.position;
            float a = dot(ray, ray);
            float b = dot(fromCentre, ray);
            float c = dot(fromCentre, fromCentre) - radius * radius;
            float discriminant = b * b - a * c;
            if (discriminant < 0.0)
                continue;
            float root = sqrt(discriminant);
            float lines = linesFor(radius, dot(vec4(light.position, 1.0), depthRow));
            for (int k = 0; k < 2; ++k) {
                float t = (-b + (k == 0 ? -root : root)) / a;
                if (t < 0.0 || t > 1.0 || t >= nearest)
                    continue;
                vec3 outward = fromCentre + t * ray;
                if (onLine(outward, radius, lines, ray, t) && insideCone(outward, light.direction)) {
                    nearest = t;
                    drawn = i;
                    break;
                }
            }
        }
    }
    if (drawn < 0)
        discard;
    vec4 clip = viewProjection * vec4(origin + nearest * ray, 1.0);
    gl_FragDepth = clip.z / clip.w * 0.5 + 0.5;
    fragColor = vec4(lightAt(drawn).color, 1.0);
}
