# Makes OUT/run (VariantRun.cmake) with the lighting shader's entry point
# calling the equation's own shade(), which tests every light at every
# fragment, instead of the overload that visits only its tile's lights. The
# frame benchmark run there measures the full light loop the tile lists
# replaced, in the same run. The renderer still builds its lists; the shader
# does not read them.
#   cmake -DSOURCE=<checkout> -DOUT=<dir> -P FullLoopShaders.cmake
# Leaves `text` holding the rewritten lighting shader, or undefined when its
# entry point changed shape and there is no reference this time.
include("${CMAKE_CURRENT_LIST_DIR}/VariantRun.cmake")
rewrite_lighting_shader(", eye, tileOf(uv));" ", eye);")
