#version 460 core
// G-buffer views: one target of the G-buffer on screen in place of the lit
// picture, mapped into the visible range. Texels where no geometry was drawn
// (a zero normal) stay black, as in the lit picture.
//
//   target 1  world position: (P - boundsMin) / boundsSize, so the scene's
//             box runs from black to full red, green and blue along x, y, z
//   target 2  normal: N * 0.5 + 0.5
//   target 3  diffuse colour (kd times its map), as stored; p is not shown
//   target 4  left half of the window: the ambient colour times 4 (MTL
//             ambient colours are small); right half: the specular
//             strength as grey
//   target 5  how many lights each tile lists, as the lighting pass reads
//             them, in bands that double (0, 1, 2-3, 4-7, ... 128 and
//             more), over the whole window, background too; the legend's
//             swatches along the bottom left, each with its band's least
//             count written in it
// Anything that comes out above 1 is clipped by the 8-bit window.

layout(binding = 0) uniform sampler2D gPosition;
layout(binding = 1) uniform sampler2D gNormal;
layout(binding = 2) uniform sampler2D gDiffuseP;
layout(binding = 3) uniform sampler2D gAmbientSpecular;

uniform int target;
uniform vec3 boundsMin;
uniform vec3 boundsSize;

// The tile light lists as src/render/TileLightLists.h lays them out.
layout(binding = 4) uniform usamplerBuffer tileLights;
const int TILE_HEADER = 3;

in vec2 uv;

layout(location = 0) out vec4 fragColor;

const float AMBIENT_GAIN = 4.0;

vec3 shown(vec3 N) {
    if (target == 1)
        return (texture(gPosition, uv).xyz - boundsMin) / max(boundsSize, vec3(1e-6));
    if (target == 2)
        return N * 0.5 + 0.5;
    if (target == 3)
        return texture(gDiffuseP, uv).rgb;
    vec4 ambientSpecular = texture(gAmbientSpecular, uv);
    return uv.x < 0.5 ? ambientSpecular.rgb * AMBIENT_GAIN : vec3(ambientSpecular.a);
}

// ---- target 5: the heat map of the tile lists

const int BANDS = 9;
// Each band's colour, in steps of 0.2 so that the window holds them exactly.
const vec3 BAND_COLOURS[BANDS] = vec3[](vec3(0.2, 0.2, 0.2), vec3(0.0, 0.0, 0.6), vec3(0.0, 0.4, 1.0),
                                       vec3(0.0, 0.8, 0.8), vec3(0.0, 0.8, 0.0), vec3(0.8, 0.8, 0.0),
                                       vec3(1.0, 0.6, 0.0), vec3(1.0, 0.0, 0.0), vec3(1.0, 1.0, 1.0));

// 0 for no light, then 1 + floor(log2(count)), at most the last band.
int bandOf(int count) {
    return count == 0 ? 0 : min(1 + findMSB(count), BANDS - 1);
}

int listedInTileAt(vec2 uv) {
    ivec2 size = textureSize(gPosition, 0);
    ivec2 tile = min(ivec2(uv * vec2(size)), size - 1) / int(texelFetch(tileLights, 2).r);
    int words = int(texelFetch(tileLights, 1).r);
    int first = TILE_HEADER + (tile.y * int(texelFetch(tileLights, 0).r) + tile.x) * words;
    int count = 0;
    for (int w = 0; w < words; ++w)
        count += bitCount(texelFetch(tileLights, first + w).r);
    return count;
}

// Digits of three by five dots, the top row in the highest bits.
const int DIGITS[10] = int[](0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9, 0x79CF, 0x79EF, 0x7249, 0x7BEF, 0x7BCF);
const int DOT = 2;                        // pixels a dot of a digit takes
const ivec2 SWATCH = ivec2(30, 14);       // pixels, with the digits inside
const ivec2 LEGEND_ORIGIN = ivec2(8, 8);  // of the first swatch, from the bottom left

// Whether `p`, in dots from the bottom left of a number's box, falls on a
// dot of `value` written left to right.
bool onDigitDot(int value, ivec2 p) {
    int digits = value >= 100 ? 3 : value >= 10 ? 2 : 1;
    int column = p.x / 4; // three dots and a space
    if (p.x < 0 || p.y < 0 || p.y >= 5 || column >= digits || p.x % 4 == 3)
        return false;
    int digit = value;
    for (int d = digits - 1; d > column; --d)
        digit /= 10;
    int bit = p.y * 3 + (2 - p.x % 4);
    return (DIGITS[digit % 10] >> bit & 1) != 0;
}

// The legend's colour at pixel `pixel`, or a negative red where it does not draw.
vec3 legendAt(ivec2 pixel) {
    ivec2 p = pixel - LEGEND_ORIGIN;
    int band = p.x / SWATCH.x;
    if (p.x < 0 || p.y < 0 || p.y >= SWATCH.y || band >= BANDS)
        return vec3(-1.0);
    ivec2 inSwatch = p - ivec2(band * SWATCH.x, 0);
    if (inSwatch.x >= SWATCH.x - 2)
        return vec3(0.0); // the gap between swatches
    int least = band == 0 ? 0 : 1 << (band - 1);
    bool dark = band <= 2;
    ivec2 inNumber = inSwatch - ivec2(3, 2);
    if (all(greaterThanEqual(inNumber, ivec2(0))) && onDigitDot(least, inNumber / DOT))
        return vec3(dark ? 1.0 : 0.0);
    return BAND_COLOURS[band];
}

vec3 heatMap() {
    vec3 legend = legendAt(ivec2(gl_FragCoord.xy));
    if (legend.r >= 0.0)
        return legend;
    return BAND_COLOURS[bandOf(listedInTileAt(uv))];
}

void main() {
    if (target == 5) {
        fragColor = vec4(heatMap(), 1.0);
        return;
    }
    vec3 N = texture(gNormal, uv).xyz;
    if (dot(N, N) < 0.25) {
        fragColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    fragColor = vec4(clamp(shown(normalize(N)), 0.0, 1.0), 1.0);
}
