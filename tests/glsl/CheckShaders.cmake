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
#
# A source that names libraries (`#pragma library "NAME"`, a file beside it)
# is checked as the program compiles it: each such line replaced by the
# library's text between #line directives that number it as source string
# 1, 2, ..., as ShaderProgram::load does (readShaderSource); the composed
# file goes into WORK/composed/.
#
# A composed source that tests a macro (`#ifdef NAME`, `defined(NAME)`) is
# also checked with `#define NAME` after its #version line, as a program
# built with that definition (ShaderProgram::load's definitions) compiles
# it, into WORK/defined/NAME/: each variant's code is checked, not only the
# code that every build compiles.
set(stages vert frag comp geom tesc tese)
if(NOT DEFINED WORK)
  set(WORK "${CMAKE_CURRENT_BINARY_DIR}/glsl-check")
endif()

# Sets `out` to the source at `path` with its libraries spliced in, and
# `legend` to a line naming each library's source string.
function(compose_source out legend path)
  file(READ "${path}" text)
  get_filename_component(folder "${path}" DIRECTORY)
  set(pattern "[ \t]*#[ \t]*pragma[ \t]+library[ \t]+\"([^\"]+)\"[ \t]*\r?\n")
  set(composed "")
  set(named "")
  set(number 0)
  set(line 1)
  while(text MATCHES "(^|\n)(${pattern})")
    set(directive "${CMAKE_MATCH_2}")
    set(library "${folder}/${CMAKE_MATCH_3}")
    string(FIND "${text}" "${directive}" at)
    string(SUBSTRING "${text}" 0 ${at} before)
    string(LENGTH "${directive}" length)
    math(EXPR rest "${at} + ${length}")
    string(SUBSTRING "${text}" ${rest} -1 text)
    string(REGEX REPLACE "[^\n]" "" newlines "${before}")
    string(LENGTH "${newlines}" passed)
    math(EXPR line "${line} + ${passed}")
    math(EXPR number "${number} + 1")
    math(EXPR next "${line} + 1")
    set(body "")
    if(EXISTS "${library}")
      file(READ "${library}" body)
    endif()
    if(NOT body STREQUAL "" AND NOT body MATCHES "\n$")
      string(APPEND body "\n")
    endif()
    string(APPEND composed "${before}#line 1 ${number}\n${body}#line ${next} 0\n")
    string(APPEND named "${library} is source string ${number}\n")
    set(line ${next})
  endwhile()
  set(${out} "${composed}${text}" PARENT_SCOPE)
  set(${legend} "${named}" PARENT_SCOPE)
endfunction()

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
  compose_source(source legend "${path}")
  set(checked "${path}")
  if(NOT legend STREQUAL "")
    get_filename_component(name "${path}" NAME)
    set(checked "${WORK}/composed/${name}")
    file(WRITE "${checked}" "${source}")
  endif()
  set(variants "${checked}")
  set(variantNames "")
  string(REGEX MATCHALL "(#[ \t]*ifdef[ \t]+|defined[ \t]*\\([ \t]*)[A-Za-z_][A-Za-z0-9_]*" tested "${source}")
  foreach(test ${tested})
    string(REGEX REPLACE ".*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*)$" "\\1" macro "${test}")
    list(FIND variantNames "${macro}" seen)
    if(NOT seen EQUAL -1)
      continue()
    endif()
    list(APPEND variantNames "${macro}")
    get_filename_component(name "${path}" NAME)
    set(variant "${WORK}/defined/${macro}/${name}")
    string(FIND "${source}" "\n" afterVersion)
    math(EXPR afterVersion "${afterVersion} + 1")
    string(SUBSTRING "${source}" 0 ${afterVersion} versionLine)
    string(SUBSTRING "${source}" ${afterVersion} -1 body)
    file(WRITE "${variant}" "${versionLine}#define ${macro}\n${body}")
    list(APPEND variants "${variant}")
  endforeach()
  foreach(variant ${variants})
    execute_process(COMMAND "${VALIDATOR}" --glsl-version 460 "${variant}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
    if(NOT status EQUAL 0 OR said MATCHES "WARNING|ERROR")
      set(as "")
      if(NOT variant STREQUAL checked)
        get_filename_component(folder "${variant}" DIRECTORY)
        get_filename_component(macro "${folder}" NAME)
        set(as " with ${macro} defined")
      endif()
      message("${path}: refused by the reference compiler${as}:\n${legend}${said}")
      math(EXPR refused "${refused} + 1")
      break()
    endif()
  endforeach()
endforeach()
if(refused GREATER 0)
  message(FATAL_ERROR "${refused} of ${count} shaders refused")
endif()
message("${count} shaders accepted as GLSL 4.60")
