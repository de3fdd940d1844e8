# The run directory of the z-binning variant (bench/ZBinCulling.cpp): the
# program's shaders with bench/z-bins/ added, and the lighting shader's
# program for many lights keeping of each tile word only the lights that
# the fragment's depth bin also lists.
#   cmake -DSOURCE=<checkout> -DOUT=<dir> -P ZBinShaders.cmake
set(OVERRIDES "${CMAKE_CURRENT_LIST_DIR}/z-bins")
include("${CMAKE_CURRENT_LIST_DIR}/VariantRun.cmake")

set(listed "    uint listed = texelFetch(tileLights, tile + w).r;\n")
rewrite_shader(tile_lights.glsl "${listed}"
  "    uint listed = texelFetch(tileLights, tile + w).r & binWord(s.P, w);\n")
if(DEFINED text)
  rewrite_shader(tile_lights.glsl "// Adds the terms of the lights that the tile's word w lists"
"#ifdef MANY_LIGHTS
layout(std140, binding = 0) uniform CameraData {
    mat4 projection;
    mat4 view;
    vec3 position;
} camera;

// The depth bins' words (bench/z-bins/z_bins.comp): the bin count, the near
// and far planes' depths as float bits, then each bin's words.
layout(binding = 16) uniform usamplerBuffer binLights;
const int BIN_HEADER = 3;

// The first word of the bin of P's view depth.
int binOf(vec3 P) {
    int bins = int(texelFetch(binLights, 0).r);
    float nearPlane = uintBitsToFloat(texelFetch(binLights, 1).r);
    float farPlane = uintBitsToFloat(texelFetch(binLights, 2).r);
    float depth = -(camera.view * vec4(P, 1.0)).z;
    float at = log(max(depth, nearPlane) / nearPlane) / log(farPlane / nearPlane) * float(bins);
    return BIN_HEADER + clamp(int(floor(at)), 0, bins - 1) * wordsPerTile();
}

// The fragment's bin, found at its first word: the walk over the tile's
// words passes the same position each time.
int fragmentBin = -1;

// Word w of the bin of P's view depth.
uint binWord(vec3 P, int w) {
    if (fragmentBin < 0)
        fragmentBin = binOf(P);
    return texelFetch(binLights, fragmentBin + w).r;
}
#else
uint binWord(vec3 P, int w) {
    return ~0u;
}
#endif

// Adds the terms of the lights that the tile's word w lists")
endif()
