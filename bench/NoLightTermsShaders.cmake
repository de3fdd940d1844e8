# Makes OUT/run (VariantRun.cmake) with the lighting shader adding a
# negligible constant where it adds a light's term: every light is still
# listed, tested and visited as in the program, but no term is evaluated.
# The frame benchmark run there splits the lighting pass into what finding
# the lights costs and what the terms of the lights that reach cost, which
# no list can remove. Its pictures are not the program's.
#   cmake -DSOURCE=<checkout> -DOUT=<dir> -P NoLightTermsShaders.cmake
include("${CMAKE_CURRENT_LIST_DIR}/VariantRun.cmake")
# A constant the compiler cannot drop: the sum still depends on the visits.
rewrite_shader(shading.glsl
  "colour += pointLight(lightAt(i), s);"
  "colour += vec3(1e-30);")
