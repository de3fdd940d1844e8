# Runs the Khronos reference compiler, glslangValidator, over GLSL sources as
# GLSL 4.60 and fails on anything it refuses or warns about, and on a source
# that does not open with "#version 460 core". Mesa's compiler accepts things
# the language does not; another driver's may not.
#
# Every shader of the program (shaders/), of the benchmarks' replacement sets
# (bench/*/) and of each benchmark variant (the bench/*.cmake scripts run as
# `-DSOURCE=... -DOUT=... -P`, which write OUT/run/shaders; run here into WORK):
#   cmake -DVALIDATOR=<glslangValidator> -DSOURCE=<checkout> -DWORK=<dir> -P CheckShaders.cmake
# Only the files named:
#   cmake -DVALIDATOR=<glslangValidator> "-DFILES=<a>;<b>" -P CheckShaders.cmake
set(stages vert frag comp geom tesc tese)

function(glob_shaders out dir)
  set(found "")
  foreach(stage ${stages})
    file(GLOB some "${dir}/*.${stage}")
    list(APPEND found ${some})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

if(NOT DEFINED FILES)
  glob_shaders(FILES "${SOURCE}/shaders")
  file(GLOB benchDirs LIST_DIRECTORIES true "${SOURCE}/bench/*")
  foreach(dir ${benchDirs})
    if(IS_DIRECTORY "${dir}")
      glob_shaders(some "${dir}")
      list(APPEND FILES ${some})
    endif()
  endforeach()
  # A variant rewrites the program's shaders as it is run; check what it writes.
  file(GLOB scripts "${SOURCE}/bench/*.cmake")
  foreach(script ${scripts})
    get_filename_component(name "${script}" NAME_WE)
    file(READ "${script}" text)
    if(name STREQUAL "VariantRun" OR NOT text MATCHES "-DOUT=")
      continue()
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" "-DSOURCE=${SOURCE}" "-DOUT=${WORK}/${name}" -P "${script}"
                    RESULT_VARIABLE made OUTPUT_QUIET)
    if(NOT made EQUAL 0)
      message(FATAL_ERROR "${script}: the variant could not be made")
    endif()
    glob_shaders(some "${WORK}/${name}/run/shaders")
    list(APPEND FILES ${some})
  endforeach()
endif()

list(LENGTH FILES count)
if(count EQUAL 0)
  message(FATAL_ERROR "no shader to check")
endif()

set(refused 0)
foreach(path ${FILES})
  file(STRINGS "${path}" first LIMIT_COUNT 1)
  if(NOT first STREQUAL "#version 460 core")
    message("${path}: opens with \"${first}\", not \"#version 460 core\"")
    math(EXPR refused "${refused} + 1")
    continue()
  endif()
  execute_process(COMMAND "${VALIDATOR}" --glsl-version 460 "${path}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT status EQUAL 0 OR said MATCHES "WARNING|ERROR")
    message("${path}: refused by the reference compiler:\n${said}")
    math(EXPR refused "${refused} + 1")
  endif()
endforeach()
if(refused GREATER 0)
  message(FATAL_ERROR "${refused} of ${count} shaders refused")
endif()
message("${count} shaders accepted as GLSL 4.60")
