// Library: the equirectangular mapping of the environment's maps. A world
// direction d (+Y up) lies at s = 0.5 + atan(d.x, -d.z) / 2pi, t = acos(d.y) / pi:
// t = 0 is straight up, the first row of a Radiance file; -Z is the middle
// of the picture. Every map wraps in s and is clamped in t.

vec2 equirectUv(vec3 d) {
    const float pi = 3.14159265358979;
    return vec2(0.5 + atan(d.x, -d.z) / (2.0 * pi), acos(clamp(d.y, -1.0, 1.0)) / pi);
}

vec3 equirectDirection(vec2 uv) {
    const float pi = 3.14159265358979;
    float phi = (uv.x - 0.5) * 2.0 * pi;
    float theta = uv.y * pi;
    return vec3(sin(theta) * sin(phi), cos(theta), -sin(theta) * cos(phi));
}

// The radiance of an equirectangular map with mip levels arriving along d,
// averaged over about `solidAngle` steradians around it: the level whose
// texels cover that much, so that a few samples see the whole of a wide lobe
// (filtered importance sampling).
vec3 filteredRadiance(sampler2D map, vec3 d, float solidAngle) {
    const float pi = 3.14159265358979;
    vec2 size = vec2(textureSize(map, 0));
    float sinTheta = max(sqrt(max(1.0 - d.y * d.y, 0.0)), 1e-3);
    float texelSolidAngle = (2.0 * pi / size.x) * (pi / size.y) * sinTheta;
    float lod = max(0.5 * log2(solidAngle / texelSolidAngle), 0.0);
    return textureLod(map, equirectUv(d), lod).rgb;
}
