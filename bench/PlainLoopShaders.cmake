# Makes OUT/run/shaders as FullLoopShaders.cmake does, with the full light
# loop also put back to its plain form (every light evaluated by every
# fragment). The frame benchmark run there measures the loop the bit set
# replaced, in the same run.
#   cmake -DSOURCE=<checkout> -DOUT=<dir> -P PlainLoopShaders.cmake
include("${CMAKE_CURRENT_LIST_DIR}/FullLoopShaders.cmake")
if(NOT DEFINED text)
  return()
endif()
set(first "    int n = clamp(light_block.count, 0, MAX_LIGHTS);\n")
string(FIND "${text}" "${first}" begin)
if(begin GREATER_EQUAL 0)
  string(SUBSTRING "${text}" ${begin} -1 rest)
  string(FIND "${rest}" "    return colour;\n" length)
endif()
if(begin LESS 0 OR length LESS 0)
  # The loop changed shape: no reference this time.
  file(REMOVE "${OUT}/run/shaders/lighting.frag")
  message(STATUS "lighting.frag: light loop not found, no plain-loop reference")
  return()
endif()
string(SUBSTRING "${text}" 0 ${begin} head)
math(EXPR tail "${begin} + ${length}")
string(SUBSTRING "${text}" ${tail} -1 tailText)
file(WRITE "${OUT}/run/shaders/lighting.frag" "${head}${first}"
  "    for (int i = 0; i < n; ++i)\n"
  "        colour += pointLight(light_block.lights[i], s.P, s.N, s.V, s.diffuse, s.specular, s.exponent);\n"
  "${tailText}")
