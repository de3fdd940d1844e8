#version 460 core
// Which lights each depth bin of the view may see: bin b covers the view
// depths from near (far / near)^(b / BINS) to near (far / near)^((b + 1) / BINS),
// the first bin reaching down to the eye and the last out to infinity. Bin
// b's words come HEADER + b * wordsPerTile into the output, after the bin
// count and the planes' depths as float bits, light 32 w + b bit b of
// word w, as in the tile lists; a fragment keeps of its tile's word w only
// the lights its bin's word w also lists. One invocation per bin and word.

layout(local_size_x = 64) in;

struct LightData {
    vec3 position;
    vec3 color;
    vec3 attenuation; // x = radius
    vec4 direction;
};

const int MAX_LIGHTS = 300;

layout(std140, binding = 0) uniform CameraData {
    mat4 projection;
    mat4 view;
    vec3 position;
} camera;

layout(std140, binding = 2) uniform Lights {
    LightData lights[MAX_LIGHTS];
    int count;
} light_block;

layout(std430, binding = 2) readonly buffer MoreLights {
    LightData lights[];
} more_lights;

layout(std430, binding = 4) writeonly buffer BinWords {
    uint binWords[];
};

const int HEADER = 3;

uniform int bins;
uniform int wordsPerTile;
uniform float nearPlane;
uniform float farPlane;

// Wider than the fragment's rounding of its depth and of its bin, and than
// the lighting shader's distance test, as in tile_depth_cull.comp.
const float RELATIVE_DEPTH_SLACK = 1e-3;
const float RELATIVE_RADIUS_SLACK = 1e-4;
const float POSITION_SLACK = 1e-6;

vec4 sphereOf(int i) {
    if (i >= MAX_LIGHTS)
        return vec4(more_lights.lights[i - MAX_LIGHTS].position, more_lights.lights[i - MAX_LIGHTS].attenuation.x);
    return vec4(light_block.lights[i].position, light_block.lights[i].attenuation.x);
}

float binEdge(int b) {
    if (b <= 0)
        return -uintBitsToFloat(0x7f7fffffu);
    if (b >= bins)
        return uintBitsToFloat(0x7f7fffffu);
    return nearPlane * pow(farPlane / nearPlane, float(b) / float(bins));
}

void main() {
    int invocation = int(gl_GlobalInvocationID.x);
    if (invocation >= bins * wordsPerTile)
        return;
    int bin = invocation / wordsPerTile;
    int w = invocation % wordsPerTile;
    float low = binEdge(bin) * (1.0 - RELATIVE_DEPTH_SLACK);
    float high = binEdge(bin + 1) * (1.0 + RELATIVE_DEPTH_SLACK);
    // The view's scale along its depth axis, 1 for a rigid view.
    float depthScale = length(vec3(camera.view[0][2], camera.view[1][2], camera.view[2][2]));
    int count = light_block.count;
    uint word = 0u;
    for (int b = 0; b < 32 && 32 * w + b < count; ++b) {
        vec4 sphere = sphereOf(32 * w + b);
        float depth = -(camera.view * vec4(sphere.xyz, 1.0)).z;
        float reach = (sphere.w * (1.0 + RELATIVE_RADIUS_SLACK) + POSITION_SLACK * length(sphere.xyz)) * depthScale;
        if (sphere.w > 0.0 && depth - reach <= high && depth + reach >= low)
            word |= 1u << uint(b);
    }
    binWords[HEADER + invocation] = word;
    if (invocation == 0) {
        binWords[0] = uint(bins);
        binWords[1] = floatBitsToUint(nearPlane);
        binWords[2] = floatBitsToUint(farPlane);
    }
}
