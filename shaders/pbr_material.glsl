// Library: a glTF metallic-roughness material as the geometry and blend
// passes read it: the PbrMaterial block, its five textures on units 6 to 10,
// each with its coordinate set and transform, and the normal map with the
// mesh's tangents or a frame from screen-space derivatives.

in vec3 worldPosition;
in vec3 worldNormal;
in vec2 uv;
in vec2 uv1;
in vec4 vertexColour;
in vec4 worldTangent;

// One texture of the material: uv' = (row0.xyz . (u, v, 1), row1.xyz . (u, v, 1));
// use.x the coordinate set (0 or 1), use.y 1 where there is a texture.
struct TextureSlot {
    vec4 row0;
    vec4 row1;
    ivec4 use;
};

const int BASE_COLOR = 0;
const int METALLIC_ROUGHNESS = 1;
const int NORMAL = 2;
const int OCCLUSION = 3;
const int EMISSIVE = 4;
const int MASK = 1;

layout(std140, binding = 4) uniform PbrMaterial {
    vec4 baseColorFactor;
    vec3 emissive; // emissiveFactor x emissive strength
    float alphaCutoff;
    float metallic;
    float roughness;
    float normalScale;
    float occlusionStrength;
    int alphaMode; // 0 OPAQUE, 1 MASK, 2 BLEND
    int doubleSided;
    TextureSlot textures[5];
} material;

// Base colour and emissive are sRGB textures: GL decodes them to linear
// before filtering.
layout(binding = 6) uniform sampler2D baseColorTexture;
layout(binding = 7) uniform sampler2D metallicRoughnessTexture;
layout(binding = 8) uniform sampler2D normalTexture;
layout(binding = 9) uniform sampler2D occlusionTexture;
layout(binding = 10) uniform sampler2D emissiveTexture;

vec2 slotUv(int slot) {
    TextureSlot t = material.textures[slot];
    vec3 st = vec3(t.use.x == 1 ? uv1 : uv, 1.0);
    return vec2(dot(t.row0.xyz, st), dot(t.row1.xyz, st));
}

// The slot's texel, or `absent` where the material has no texture there.
// The slot is the same for the whole draw, so the sampling stays in
// uniform control flow.
vec4 texel(sampler2D map, int slot, vec4 absent) {
    return material.textures[slot].use.y != 0 ? texture(map, slotUv(slot)) : absent;
}

// The tangent and bitangent where the mesh has no tangents: from how the
// normal map's coordinates run across the screen, or zero where they are
// degenerate. Derivatives are taken in uniform control flow, so the caller
// calls it whether or not the mesh has tangents.
void derivativeFrame(vec3 N, out vec3 T, out vec3 B) {
    vec2 st = slotUv(NORMAL);
    vec3 dpx = dFdx(worldPosition);
    vec3 dpy = dFdy(worldPosition);
    vec2 dstx = dFdx(st);
    vec2 dsty = dFdy(st);
    float det = dstx.x * dsty.y - dsty.x * dstx.y;
    vec3 alongU = (dpx * dsty.y - dpy * dstx.y) * sign(det);
    vec3 alongV = (dpy * dstx.x - dpx * dsty.x) * sign(det);
    T = alongU - N * dot(N, alongU);
    if (det == 0.0 || dot(T, T) == 0.0) {
        T = vec3(0.0);
        B = vec3(0.0);
        return;
    }
    T = normalize(T);
    // glTF's v runs down the image while the map's green points up it: the
    // bitangent is cross(N, T), turned where the coordinates mirror.
    B = (dot(cross(N, T), alongV) > 0.0 ? -1.0 : 1.0) * cross(N, T);
}

// The mesh's tangent frame at unit N: bitangent = w cross(N, T).
void meshFrame(vec3 N, out vec3 T, out vec3 B) {
    T = normalize(worldTangent.xyz - N * dot(N, worldTangent.xyz));
    B = (worldTangent.w < 0.0 ? -1.0 : 1.0) * cross(N, T);
}

vec3 mappedNormal(vec3 N) {
    if (material.textures[NORMAL].use.y == 0)
        return N;
    vec3 t = texture(normalTexture, slotUv(NORMAL)).xyz * 2.0 - 1.0;
    t.xy *= material.normalScale;
    vec3 T;
    vec3 B;
    derivativeFrame(N, T, B);
    if (dot(worldTangent.xyz, worldTangent.xyz) > 0.0)
        meshFrame(N, T, B);
    vec3 mapped = T * t.x + B * t.y + N * t.z;
    float len = length(mapped);
    return dot(T, T) > 0.0 && len > 0.0 ? mapped / len : N;
}

// What the lighting equation needs of the material at this fragment.
struct MaterialSample {
    vec4 base;        // linear base colour and alpha
    float metallic;
    float roughness;
    float occlusion;  // 1 + strength (texel - 1)
    vec3 emissive;    // linear radiance
    vec3 N;           // unit world normal, normal map applied; zero where degenerate
};

// Back faces of double-sided materials take the flipped normal and frame.
MaterialSample sampleMaterial() {
    MaterialSample m;
    m.base = material.baseColorFactor * texel(baseColorTexture, BASE_COLOR, vec4(1.0)) * vertexColour;
    vec4 metallicRoughness = texel(metallicRoughnessTexture, METALLIC_ROUGHNESS, vec4(1.0));
    m.metallic = material.metallic * metallicRoughness.b;
    m.roughness = material.roughness * metallicRoughness.g;
    m.occlusion = 1.0 + material.occlusionStrength * (texel(occlusionTexture, OCCLUSION, vec4(1.0)).r - 1.0);
    m.emissive = material.emissive * texel(emissiveTexture, EMISSIVE, vec4(1.0)).rgb;
    // A degenerate normal is stored as zero, as gshader.frag does.
    float len = length(worldNormal);
    vec3 N = len > 0.0 ? worldNormal / len : vec3(0.0);
    vec3 mapped = mappedNormal(N);
    // The whole tangent frame turns with the normal, as if the back face
    // were a front face of its own.
    if (material.doubleSided != 0 && !gl_FrontFacing)
        mapped = -mapped;
    m.N = len > 0.0 ? mapped : vec3(0.0);
    return m;
}
